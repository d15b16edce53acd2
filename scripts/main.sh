#!/usr/bin/env bash
# The main job: sets up the machine, builds both plugins (Linux modules and Windows DLLs) and the
# headless host, prints what each module tells a host, and renders a short preview of each
# through our host into out/preview.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # the same output whatever the caller's locale
unset LANGUAGE
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"
jobs=${TMZ_JOBS:-2}

cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTMZ_TESTS=OFF >/dev/null
ninja -C "$top/build/release" -j "$jobs" logotrain_fx logotrain tmz_host_tool
cmake -S "$top" -B "$top/build/windows-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTMZ_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" >/dev/null
ninja -C "$top/build/windows-release" -j "$jobs" logotrain_fx logotrain

host="$top/build/release/host/logotrain-host"
for module in logotrain_fx logotrain; do
  echo "== $module"
  "$host" info "$top/build/release/plugin/$module.so"
done

preview="$top/out/preview"
mkdir -p "$preview"
"$host" render "$top/build/release/plugin/logotrain_fx.so" --out "$preview" --prefix logotrain_fx \
  --width 640 --height 360 --frames 3 --pattern --set "Background=Video"
"$host" render "$top/build/release/plugin/logotrain.so" --out "$preview" --prefix logotrain \
  --width 640 --height 360 --frames 3

echo
echo "Windows DLLs: $top/build/windows-release/plugin/logotrain_fx.dll and logotrain.dll"
echo "Preview frames: $preview"
