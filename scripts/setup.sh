#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need. Safe to run again, and while
# another apt client runs (it waits for it).
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # apt's messages are matched below; wine needs UTF-8 names
unset LANGUAGE

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libstb-dev libglew-dev libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev mesa-utils
  glslang-tools libcli11-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth
  imagemagick libsdl2-image-tests libpugixml-dev ffmpeg zip unzip
  dpkg-dev
)
lock_wait=900           # seconds to wait for another package manager

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
apt_opts=(-o "DPkg::Lock::Timeout=$lock_wait")

# Runs an apt command, retrying while another client holds a lock: the timeout option covers the
# dpkg locks but not the package lists' lock that `update` takes.
apt_wait() {
  local err waited=0 rc
  err=$(mktemp)
  while :; do
    rc=0
    "$@" 2>"$err" || rc=$?
    if [ "$rc" != 0 ] && grep -q "Could not get lock" "$err" && [ "$waited" -lt "$lock_wait" ]; then
      [ "$waited" -gt 0 ] || echo "setup: waiting for another package manager: $(grep -m1 'Could not get lock' "$err")" >&2
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$rc"
  done
}

# apt's and dpkg's lines in, a line per tenth of each phase out; the full output stays in $1.
progress() {
  awk -v logfile="$1" '
    { print > logfile }
    / newly installed, / { total = $1 + $3; print "setup: " $0; fflush(); next }
    /^Need to get / { print "setup: " $0; fflush(); next }
    /^Get:[0-9]/ { report("downloaded", ++got, ""); next }
    /^Unpacking / { report("unpacked", ++unpacked, $2); next }
    /^Setting up / { report("configured", ++configured, $3); next }
    function report(what, n, name) {
      if (total == 0) return
      if (int(n * 10 / total) > int((n - 1) * 10 / total) || n == total) {
        print "setup: " what " " n "/" total (name == "" ? "" : " (" name ")"); fflush()
      }
    }'
}

echo "setup: checking ${#packages[@]} packages"
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's source entries, for the GLEW source package of the Windows build: the machine's own
# sources file, copied with the source type.
src_list=/etc/apt/sources.list.d/tamzo-deb-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  for f in /etc/apt/sources.list.d/debian.sources; do
    if [ -f "$f" ]; then
      sed 's/^Types: .*/Types: deb-src/' "$f" | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
      need_update=1
    fi
  done
fi

if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  echo "setup: updating the package lists"
  apt_wait "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" -q update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]} and what they need"
  log=$(mktemp)
  if ! apt_wait "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get "${apt_opts[@]}" install -y -q --no-install-recommends "${missing[@]}" | progress "$log"; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "setup: installing failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

# GLEW sources for the Windows build (compiled by CMake from src/glew.c).
top=$(cd "$(dirname "$0")/.." && pwd)
glew_dir="$top/third_party_src/glew"
if [ ! -f "$glew_dir/src/glew.c" ]; then
  echo "setup: fetching the GLEW sources"
  tmp=$(mktemp -d)
  (cd "$tmp" && apt_wait apt-get "${apt_opts[@]}" source -qq glew >/dev/null)
  src=$(find "$tmp" -maxdepth 1 -type d -name 'glew-*' | head -n 1)
  mkdir -p "$glew_dir"
  cp -r "$src/src" "$src/include" "$glew_dir/"
  rm -rf "$tmp"
fi
echo "setup: done"
