#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs all tests:
#   1. Linux, gcc, AddressSanitizer + UndefinedBehaviorSanitizer: every test, the short soak
#      with leak detection among them;
#   2. Linux, gcc, ThreadSanitizer: the threaded tests, the GL-free threads soak among them;
#   3. Linux, clang, libFuzzer: each fuzz target for a bounded time (TMZ_FUZZ_SECONDS, default 60,
#      seed TMZ_FUZZ_SEED, default 1; 0 picks a new seed each run);
#   4. Windows x64 with mingw-w64: the Windows tests under wine (the short soak against the
#      DLLs among them), the info listings of the DLLs
#      against the Linux ones, and the DLLs' imports.
# Build trees go to build/<name>. Pass stage names (asan tsan fuzz windows) to run only those.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # wine makes file names from the locale: it must be UTF-8
unset LANGUAGE
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz windows)
jobs=${TMZ_JOBS:-2}
export CTEST_OUTPUT_ON_FAILURE=1

# ctest's headline counts a skipped test as passed: the names are kept for the last line.
skips=$(mktemp)
run_ctest() {  # stage name, ctest arguments...
  local stage=$1 log rc=0
  shift
  log=$(mktemp)
  ctest "$@" | tee "$log" || rc=$?
  sed -n "s|^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)\$|$stage/\1|p" "$log" >>"$skips"
  rm -f "$log"
  return "$rc"
}

configure() {  # name, cmake arguments...
  local name=$1; shift
  cmake -S "$top" -B "$top/build/$name" -G Ninja "$@" >/dev/null
  ninja -C "$top/build/$name" -j "$jobs"
}

run_asan() {
  configure asan -DCMAKE_BUILD_TYPE=Debug -DTMZ_SANITIZE=address
  # intercept_tls_get_addr=0: GCC 12's leak checker can crash at exit reading thread-local
  # ranges (a runtime fault that comes and goes with the memory layout), not a leak of ours.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest asan --test-dir "$top/build/asan" -j "$jobs" -LE fuzz --timeout 900
}

run_tsan() {
  configure tsan -DCMAKE_BUILD_TYPE=Debug -DTMZ_SANITIZE=thread
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest tsan --test-dir "$top/build/tsan" -j "$jobs" -L threads --timeout 600
}

run_fuzz() {
  configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMZ_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTMZ_FUZZ_SECONDS="${TMZ_FUZZ_SECONDS:-60}" -DTMZ_FUZZ_SEED="${TMZ_FUZZ_SEED:-1}"
  run_ctest fuzz --test-dir "$top/build/fuzz" -j "$jobs" -L fuzz --timeout 900
}

# The last line names what did not run, so that neither a skip nor an early stop is taken for a
# pass: the tests that were skipped and, when a stage fails, that stage and the ones never run.
skipped() {
  [ -s "$skips" ] || return 0
  echo "skipped ($(wc -l <"$skips")): $(paste -sd, "$skips" | sed 's/,/, /g')"
}
current=setup    # the stage running now
remaining=("${stages[@]}")  # those after it

# Whatever the wine stage started goes away however the script ends.
xvfb_pid=
wine_prefix=
finish() {
  local rc=$? line
  if [ -n "$wine_prefix" ]; then WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ "$rc" -ne 0 ]; then
    line="== $current failed (status $rc); never ran: "
    if [ ${#remaining[@]} -gt 0 ]; then line+=$(printf '%s, ' "${remaining[@]}"); line=${line%, }; else line+=none; fi
    [ ! -s "$skips" ] || line+="; $(skipped)"
    echo "$line"
  fi
  rm -f "$skips"
}
trap finish EXIT

# Starts Xvfb on TMZ_XVFB_DISPLAY if set, otherwise on the first free display, and exports DISPLAY.
start_xvfb() {
  local number_file=$top/build/windows/xvfb-display
  rm -f "$number_file"
  if [ -n "${TMZ_XVFB_DISPLAY:-}" ]; then
    Xvfb ":$TMZ_XVFB_DISPLAY" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  fi
  xvfb_pid=$!
  # Xvfb writes the number once it accepts clients.
  until grep -q '^[0-9]' "$number_file" 2>/dev/null; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  export DISPLAY=:$(head -n 1 "$number_file")
}

run_windows() {
  configure windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake"
  export TMZ_WINE_ROOT="$top/build/windows/wine-root"
  wine_prefix=$TMZ_WINE_ROOT/prefix
  start_xvfb
  run_ctest windows --test-dir "$top/build/windows" -j 1 --timeout 900
  # The DLLs import only system DLLs, and tell a host exactly what the Linux modules tell it.
  "$top/host/check-imports.sh" "$top"/build/windows/plugin/*.dll "$top/build/windows/host/logotrain-host.exe"
  [ -x "$top/build/asan/host/logotrain-host" ] || configure asan -DCMAKE_BUILD_TYPE=Debug -DTMZ_SANITIZE=address
  for module in logotrain_fx logotrain; do
    "$top/host/compare-listings.sh" \
      "$top/build/asan/host/logotrain-host" "$top/build/asan/plugin/$module.so" \
      "$top/build/windows/host/logotrain-host.exe" "$top/build/windows/plugin/$module.dll"
  done
  # The package a VJ installs holds exactly the DLLs these tests ran against.
  local zip
  zip=$("$top/scripts/package.sh" "$top/build/windows" "$top/build/asan/host/logotrain-host" \
    "$top/build/asan/plugin" "$top/build/windows/package")
  check_package "$zip" "$top/build/windows/plugin" "$top/build/asan/host/logotrain-host" "$top/build/asan/plugin"
}

check_package() {  # zip, folder of the tested DLLs, Linux host tool, folder of the Linux modules
  local unpacked
  unpacked=$(mktemp -d)
  unzip -q "$1" -d "$unpacked"
  local dir
  dir=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)
  [ "$(ls "$dir" | sort | tr '\n' ' ')" = "INSTALL.txt PARAMETERS.txt logotrain.dll logotrain_fx.dll " ] ||
    { echo "package: unexpected contents: $(ls "$dir")"; return 1; }
  cmp "$dir/logotrain_fx.dll" "$2/logotrain_fx.dll"
  cmp "$dir/logotrain.dll" "$2/logotrain.dll"
  # Both text files end every line in CR LF, for Notepad.
  local text
  for text in INSTALL.txt PARAMETERS.txt; do
    ! grep -q $'[^\r]$\|^$' "$dir/$text" || { echo "package: $text has lines without Windows line endings"; return 1; }
  done
  # The listing is the README's table, and the table names what the modules list (the Linux
  # modules here; the DLLs list the same, checked above).
  "$top/scripts/parameters.sh" text | cmp - <(tr -d '\r' < "$dir/PARAMETERS.txt") ||
    { echo "package: PARAMETERS.txt is not the README's parameter table"; return 1; }
  "$top/scripts/parameters.sh" check effect "$3" "$4/logotrain_fx.so"
  "$top/scripts/parameters.sh" check source "$3" "$4/logotrain.so"
  grep -q 'Extra Effects' "$dir/INSTALL.txt"
  rm -rf "$unpacked"
  echo "package: $1 holds the tested DLLs"
}

"$top/scripts/setup.sh"
for stage in "${stages[@]}"; do
  current=$stage
  remaining=("${remaining[@]:1}")
  echo "== $stage"
  "run_$stage"
done
current=
if [ -s "$skips" ]; then
  echo "== all tests passed that ran; $(skipped)"
else
  echo "== all tests passed"
fi
