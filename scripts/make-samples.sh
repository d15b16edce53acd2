#!/usr/bin/env bash
# Draws the sample logos that the preview uses, with ImageMagick: original shapes of our own,
# no fonts, so every machine makes the same pictures. Usage: make-samples.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make-samples.sh OUT_DIR}
mkdir -p "$out"
export LC_ALL=C.UTF-8

# A: a coral disc with a white play mark.
convert -size 256x256 xc:none \
  -fill '#ff3b5c' -draw 'circle 128,128 128,10' \
  -fill white -draw 'polygon 100,76 100,180 186,128' \
  "$out/logo-a.png"

# B: a wide sky-blue badge (aspect 2) with three white bars.
convert -size 384x192 xc:none \
  -fill '#1fb3ff' -draw 'roundrectangle 6,6 377,185 40,40' \
  -fill white -draw 'rectangle 70,60 314,78' -draw 'rectangle 70,88 270,106' -draw 'rectangle 70,116 220,134' \
  "$out/logo-b.png"

# C: a golden five-pointed star on a dark ring, as JPEG (no alpha: the ring's black corners
# are what "Remove Black" takes away).
convert -size 256x256 xc:black \
  -fill '#2a2a40' -draw 'circle 128,128 128,8' \
  -fill '#ffc61f' -draw 'polygon 128,28 151,98 225,98 165,141 188,212 128,168 68,212 91,141 31,98 105,98' \
  -quality 92 "$out/logo-c.jpg"

# D: an animated violet hexagon whose white core grows and shrinks (8 frames, 0.1 s each).
frames=()
for i in 0 1 2 3 4 5 6 7; do
  r=$(( 20 + (i < 4 ? i : 8 - i) * 14 ))
  f="$out/.hex-$i.png"
  convert -size 256x256 xc:none \
    -fill '#9d61ff' -draw 'polygon 128,12 228,70 228,186 128,244 28,186 28,70' \
    -fill white -draw "circle 128,128 128,$((128 - r))" \
    "$f"
  frames+=("$f")
done
convert -dispose background -delay 10 -loop 0 "${frames[@]}" "$out/logo-d.gif"
rm -f "${frames[@]}"
echo "samples: $out/logo-a.png, logo-b.png, logo-c.jpg, logo-d.gif"

# An advanced output setup for the "Each Slice" still, in a folder laid out like Documents:
# a wide band, two panels and a pillar tall enough to turn the line upward ("Left" runs as "Up").
slice() {  # name x0 y0 x1 y1
  cat <<XML
<Slice uniqueId="$RANDOM"><Params name="Common"><Param name="Name" T="STRING" default="Layer" value="$1"/><Param name="Enabled" T="BOOL" default="1" value="1"/></Params>
<InputRect orientation="0"><v x="$2" y="$3"/><v x="$4" y="$3"/><v x="$4" y="$5"/><v x="$2" y="$5"/></InputRect></Slice>
XML
}
setup="$out/Documents/Resolume Arena/Preferences"
mkdir -p "$setup"
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<XmlState name="Preview Stage"><ScreenSetup name="ScreenSetup"><CurrentCompositionTextureSize width="1920" height="1080"/><screens>'
  echo '<Screen name="Stage" uniqueId="1"><Params name="Params"><Param name="Name" T="STRING" default="" value="Stage"/><Param name="Enabled" T="BOOL" default="1" value="1"/></Params><layers>'
  slice "Banner" 60 60 1860 300
  slice "Left Panel" 60 380 820 1020
  slice "Right Panel" 900 380 1500 700
  slice "Pillar" 1580 380 1860 1020
  echo '</layers></Screen></screens></ScreenSetup></XmlState>'
} > "$setup/AdvancedOutput.xml"
echo "samples: $out/Documents (an advanced output setup of four slices)"
