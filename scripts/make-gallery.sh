#!/usr/bin/env bash
# Draws a contact sheet of what the plugins do: one still per behaviour a VJ asks about, each
# captioned with the settings that made it, rendered by the headless host and put together with
# ImageMagick.
#   make-gallery.sh HOST_TOOL PLUGIN_FOLDER SAMPLES_DIR OUT_PNG [SMALL_PNG]
# SAMPLES_DIR is what make-samples.sh made (the logos and the sample setup). OUT_PNG gets cells
# of 480 x 270; SMALL_PNG, if given, the same sheet with cells of 224 pixels in 256 colours, for
# the README.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
host=${1:?usage: make-gallery.sh HOST_TOOL PLUGIN_FOLDER SAMPLES_DIR OUT_PNG [SMALL_PNG]}
modules=${2:?plugin folder}
samples=${3:?samples folder}
out=${4:?output png}
small=${5:-}

width=480
height=270
# Each still is the picture 2 s into the motion (the third frame at 1 fps), so that Pop and Spin
# have moved away from where they start; render waits for the pictures before its first frame.
moment=(--fps 1 --frames 3)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# DejaVu comes with ImageMagick's font configuration on Debian; any font will do otherwise.
font=$(convert -list font | sed -n 's/^ *Font: \(DejaVu-Sans\)$/\1/p' | head -n 1)
[ -n "$font" ] || font=$(convert -list font | sed -n 's/^ *Font: //p' | head -n 1)

# A dark checkerboard behind every cell, so that transparency shows as such.
convert -size 16x16 xc:'#34343e' -fill '#282830' -draw 'rectangle 0,0 7,7' -draw 'rectangle 8,8 15,15' \
  -write mpr:tile +delete -size "${width}x$height" tile:mpr:tile "$work/checker.png"

logos=(--set "Image A=$samples/logo-a.png" --set "Image B=$samples/logo-b.png"
       --set "Image C=$samples/logo-c.jpg" --set "Image D=$samples/logo-d.gif")
n=0

# cell MODULE "TITLE" [render options and --set "Name=value" ...]
# Below the title the caption lists the module and the cell's own --set values. A picture is
# left out where it is its letter's sample logo (as the sheet's title says) and named by its file
# otherwise ("Image A=logo-b.png").
cell() {
  local module=$1 title=$2
  shift 2
  local args=("$@") settings=("$module:") i set logo sample
  for ((i = 0; i < ${#args[@]}; i++)); do
    [ "${args[i]}" = --set ] || continue
    set=${args[i + 1]}
    if [[ $set == Image\ ?=* ]]; then
      sample=0
      for logo in "${logos[@]}"; do [ "$logo" != "$set" ] || sample=1; done
      [ $sample = 1 ] || settings+=("${set%%=*}=${set##*/}")
    else
      settings+=("$set")
    fi
  done
  [ ${#settings[@]} -gt 1 ] || settings+=(defaults)
  local file
  file=$(printf '%s/cell-%02d' "$work" "$n")
  n=$((n + 1))
  "$host" render "$modules/$module.so" --out "$file-frames" --width "$width" --height "$height" \
    "${moment[@]}" "$@" >/dev/null
  mv "$(find "$file-frames" -name '*.png' | sort | tail -n 1)" "$file.png"
  convert "$work/checker.png" "$file.png" -compose over -composite "$file.png"
  printf '%s' "$title" > "$file.title"
  printf '%s\n' "${settings[@]}" > "$file.line"
  echo "gallery: $title" >&2
}

for d in "Left ←" "Right →" "Up ↑" "Down ↓"; do
  cell logotrain "Direction $d" "${logos[@]}" --set "Direction=${d% *}"
done
cell logotrain "Rows with Alternate: every second row runs the other way" "${logos[@]}" \
  --set "Rows=3" --set "Alternate=on"
cell logotrain "Pop: a magnifier sweeps along the line" "${logos[@]}" \
  --set "Pop=on" --set "Pop Scale=2.5" --set "Pop Speed=0.25"
cell logotrain "Spin: every tile turns" "${logos[@]}" --set "Spin=22.5"
cell logotrain "Per-picture size, turn and shift" "${logos[@]}" \
  --set "Tiles=6" --set "A Size=1.5" --set "B Rotate=-20" --set "C Shift Y=0.4"
cell logotrain "Lock Aspect on: a wide picture stays wide" --set "Image A=$samples/logo-b.png" \
  --set "Pattern=A" --set "Tiles=6" --set "Lock Aspect=on"
cell logotrain "Lock Aspect off: the picture fills the tile" --set "Image A=$samples/logo-b.png" \
  --set "Pattern=A" --set "Tiles=6" --set "Lock Aspect=off"
cell logotrain "No pictures chosen: a badge per empty source" --set "Tiles=8"
cell logotrain_fx "Use Video: the effect's input as picture B" --pattern \
  --set "Image A=$samples/logo-a.png" --set "Image C=$samples/logo-c.jpg" --set "Image D=$samples/logo-d.gif" \
  --set "Tiles=6" --set "Use Video=As B"
cell logotrain "Remove Black off: a JPEG's black corners stay" --set "Image C=$samples/logo-c.jpg" \
  --set "Pattern=C" --set "Tiles=6" --set "Remove Black=off"
cell logotrain "Remove Black on: dark parts fade to transparency" --set "Image C=$samples/logo-c.jpg" \
  --set "Pattern=C" --set "Tiles=6" --set "Remove Black=on"
cell logotrain_fx "Each Slice, Fit Direction on: the tall pillar runs up" --pattern \
  --documents "$samples/Documents" "${logos[@]}" \
  --set "Area=Each Slice" --set "Background=Video" --set "Tiles=6" --set "Fit Direction=on"
cell logotrain_fx "Each Slice, Fit Direction off: every slice runs across" --pattern \
  --documents "$samples/Documents" "${logos[@]}" \
  --set "Area=Each Slice" --set "Background=Video" --set "Tiles=6" --set "Fit Direction=off"

# wrapped POINTS WIDTH < words: the settings of a cell, joined by ", " into lines no wider than
# WIDTH pixels, broken between settings only ("Fit Direction=on" stays whole).
wrapped() {
  local line="" word next text=""
  while IFS= read -r word; do
    if [ -z "$line" ]; then
      next=$word
    elif [[ $line == *: ]]; then
      next="$line $word"
    else
      next="$line, $word"
    fi
    if [ -n "$line" ] && [ "$(convert -font "$font" -pointsize "$1" label:"$next" -format %w info:)" -gt "$2" ]; then
      text+="$line,"$'\n'
      line=$word
    else
      line=$next
    fi
  done
  printf '%s' "$text$line"
}

# No time stamps in the file: the same pictures give the same bytes, so a rerun leaves the
# README's copy unchanged in git.
stable="-define png:exclude-chunks=date,time"

# sheet OUTPUT CELL_WIDTH TITLE_POINTS LINE_POINTS [COLOURS]: four cells a row, each captioned
# below; COLOURS quantises the picture, which keeps it small in git.
sheet() {
  local target=$1 w=$2 f
  local captioned=()
  for f in "$work"/cell-??.png; do
    convert "$f" -resize "${w}x" \
      \( -size "${w}x" -background '#18181e' -fill white -font "$font" -pointsize "$3" \
         caption:"$(cat "${f%.png}.title")" \) \
      \( +size -background '#18181e' -fill '#b8c4ff' -font "$font" -pointsize "$4" \
         label:"$(wrapped "$4" "$w" < "${f%.png}.line")" \) \
      -background '#18181e' -gravity west -append -bordercolor '#18181e' -border 6 "${f%.png}-$w.png"
    captioned+=("${f%.png}-$w.png")
  done
  montage "${captioned[@]}" -tile 4x -geometry +4+4 -gravity north -background '#0e0e12' "$work/grid.png"
  convert "$work/grid.png" \
    \( -size "$(identify -format %w "$work/grid.png")x" -background '#0e0e12' -fill white -font "$font" \
       -pointsize "$3" -gravity center \
       caption:"Tamzo Logotrain, one still per behaviour: pictures A to D are the sample logos unless a caption names another file, the effect's cells draw over the test pattern" \) \
    +swap -append -strip "$work/sheet.png"
  mkdir -p "$(dirname "$target")"
  if [ -n "${5:-}" ]; then
    convert "$work/sheet.png" -depth 8 -colors "$5" -define png:compression-level=9 $stable "PNG8:$target.part.png"
  else
    convert "$work/sheet.png" -depth 8 $stable "$target.part.png"
  fi
  mv "$target.part.png" "$target"
  echo "gallery: $target"
}
sheet "$out" "$width" 22 17
[ -z "$small" ] || sheet "$small" 224 14 12 256
