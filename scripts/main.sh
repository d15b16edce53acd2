#!/usr/bin/env bash
# The main job: sets up the machine, builds both plugins (Linux modules and Windows DLLs) and the
# headless host, packs the DLLs into out/logotrain-<version>-win64.zip, and renders a preview loop
# of the source plugin, a still of the effect inside the slices of a sample setup and a gallery of
# stills, one per behaviour.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # the same output whatever the caller's locale
unset LANGUAGE
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"
jobs=${TMZ_JOBS:-2}
out="$top/out"
mkdir -p "$out"

step() { echo; echo "== $*"; }

step "building the Linux modules and the host tool"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTMZ_TESTS=OFF >/dev/null
ninja -C "$top/build/release" -j "$jobs" logotrain_fx logotrain tmz_host_tool
# The same tree and flags as the test command's Windows stage, so the DLLs packed here are the
# ones its wine tests ran against.
step "building the Windows DLLs"
cmake -S "$top" -B "$top/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" >/dev/null
ninja -C "$top/build/windows" -j "$jobs" logotrain_fx logotrain

host="$top/build/release/host/logotrain-host"
modules="$top/build/release/plugin"

step "packing the DLLs"
zip=$("$top/scripts/package.sh" "$top/build/windows" "$host" "$modules" "$out")

step "drawing the sample logos"
samples="$out/samples"
"$top/scripts/make-samples.sh" "$samples"
images=(--set "Image A=$samples/logo-a.png" --set "Image B=$samples/logo-b.png"
        --set "Image C=$samples/logo-c.jpg" --set "Image D=$samples/logo-d.gif")

# The host finds the loop: the slide's 1.333 s, two Pop sweeps of 2 s and the animated logo's
# 0.8 s all close after 4 s.
step "rendering the preview loop"
loop=(--width 480 --height 270 --fps 15 --seconds auto "${images[@]}"
      --set "Speed=100" --set "Rows=3" --set "Alternate=1" --set "Pop=1" --set "Pop Speed=0.5"
      --set "Remove Black=1")
"$host" render "$modules/logotrain.so" --out "$out/preview.gif" "${loop[@]}"
mov=""
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null || true)
if grep -q ' hap ' <<<"$encoders"; then
  "$host" render "$modules/logotrain.so" --out "$out/preview.mov" "${loop[@]}"
  mov="$out/preview.mov"
fi

step "rendering the effect inside the slices of the sample setup"
"$host" render "$modules/logotrain_fx.so" --out "$out/slices.png" --width 960 --height 540 --pattern \
  --documents "$samples/Documents" --frames 1 "${images[@]}" \
  --set "Area=Each Slice" --set "Background=Video" --set "Tiles=6" --set "Remove Black=1"

step "drawing the gallery: one still per behaviour"
"$top/scripts/make-gallery.sh" "$host" "$modules" "$samples" "$out/gallery.png" "$top/docs/gallery.png"

echo
echo "Windows package:  $zip"
echo "Preview loop:     $out/preview.gif${mov:+ and $mov}"
echo "Slices still:     $out/slices.png"
echo "Gallery:          $out/gallery.png (the README's copy: docs/gallery.png)"
echo "Linux modules:    $modules/logotrain_fx.so, $modules/logotrain.so"
echo "Host tool:        $host"
