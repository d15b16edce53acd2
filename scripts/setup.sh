#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libstb-dev libglew-dev libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev mesa-utils
  glslang-tools
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth
  imagemagick libsdl2-image-tests libpugixml-dev
  dpkg-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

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
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# GLEW sources for the Windows build (compiled by CMake from src/glew.c).
top=$(cd "$(dirname "$0")/.." && pwd)
glew_dir="$top/third_party_src/glew"
if [ ! -f "$glew_dir/src/glew.c" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source -qq glew >/dev/null 2>&1 || apt-get source glew)
  src=$(find "$tmp" -maxdepth 1 -type d -name 'glew-*' | head -n 1)
  mkdir -p "$glew_dir"
  cp -r "$src/src" "$src/include" "$glew_dir/"
  rm -rf "$tmp"
fi
echo "setup: done"
