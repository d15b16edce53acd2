#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs all tests:
#   1. Linux, gcc, AddressSanitizer + UndefinedBehaviorSanitizer: every test;
#   2. Linux, gcc, ThreadSanitizer: the threaded tests;
#   3. Linux, clang, libFuzzer: each fuzz target for a bounded time (TMZ_FUZZ_SECONDS, default 60,
#      seed TMZ_FUZZ_SEED, default 1; 0 picks a new seed each run);
#   4. Windows x64 with mingw-w64: the Windows tests under wine, the info listings of the DLLs
#      against the Linux ones, and the DLLs' imports.
# Build trees go to build/<name>. Pass stage names (asan tsan fuzz windows) to run only those.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # wine makes file names from the locale: it must be UTF-8
unset LANGUAGE
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz windows)
jobs=${TMZ_JOBS:-2}
export CTEST_OUTPUT_ON_FAILURE=1

configure() {  # name, cmake arguments...
  local name=$1; shift
  cmake -S "$top" -B "$top/build/$name" -G Ninja "$@" >/dev/null
  ninja -C "$top/build/$name" -j "$jobs"
}

run_asan() {
  configure asan -DCMAKE_BUILD_TYPE=Debug -DTMZ_SANITIZE=address
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build/asan" -j "$jobs" -LE fuzz --timeout 600
}

run_tsan() {
  configure tsan -DCMAKE_BUILD_TYPE=Debug -DTMZ_SANITIZE=thread
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$top/build/tsan" -j "$jobs" -L threads --timeout 600
}

run_fuzz() {
  configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMZ_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTMZ_FUZZ_SECONDS="${TMZ_FUZZ_SECONDS:-60}" -DTMZ_FUZZ_SEED="${TMZ_FUZZ_SEED:-1}"
  ctest --test-dir "$top/build/fuzz" -j "$jobs" -L fuzz --timeout 900
}

run_windows() {
  configure windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake"
  export TMZ_WINE_ROOT="$top/build/windows/wine-root"
  local display=:${TMZ_XVFB_DISPLAY:-93}
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; WINEPREFIX=$TMZ_WINE_ROOT/prefix wineserver -k 2>/dev/null || true' RETURN
  export DISPLAY=$display
  ctest --test-dir "$top/build/windows" -j 1 --timeout 900
  # The DLLs import only system DLLs, and tell a host exactly what the Linux modules tell it.
  "$top/host/check-imports.sh" "$top"/build/windows/plugin/*.dll "$top/build/windows/host/logotrain-host.exe"
  [ -x "$top/build/asan/host/logotrain-host" ] || configure asan -DCMAKE_BUILD_TYPE=Debug -DTMZ_SANITIZE=address
  for module in logotrain_fx logotrain; do
    "$top/host/compare-listings.sh" \
      "$top/build/asan/host/logotrain-host" "$top/build/asan/plugin/$module.so" \
      "$top/build/windows/host/logotrain-host.exe" "$top/build/windows/plugin/$module.dll"
  done
}

for stage in "${stages[@]}"; do
  echo "== $stage"
  "run_$stage"
done
echo "== all tests passed"
