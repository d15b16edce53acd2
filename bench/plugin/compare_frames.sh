#!/bin/sh
# Renders the scenes of frame_compare with two builds of the effect module and compares every
# frame byte for byte. Exits 1 when any frame differs.
#
#   bench/plugin/compare_frames.sh OLD_MODULE NEW_MODULE [WxH] [FRAME_COMPARE]
#
# OLD_MODULE is e.g. a logotrain_fx.so built from an earlier commit in a separate tree;
# FRAME_COMPARE defaults to build/release/bench/plugin/frame_compare.
set -eu
old=$1
new=$2
size=${3:-640x360}
tool=${4:-build/release/bench/plugin/frame_compare}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" "$old" "$work/old" "$size" >/dev/null
"$tool" "$new" "$work/new" "$size" >/dev/null
status=0
for f in "$work"/old/*.rgba; do
    name=$(basename "$f")
    if cmp -s "$f" "$work/new/$name"; then
        echo "identical  $name"
    else
        echo "DIFFERENT  $name"
        status=1
    fi
done
count=$(ls "$work"/old | wc -l)
[ "$count" -eq "$(ls "$work"/new | wc -l)" ] || { echo "frame counts differ"; status=1; }
echo "$count frames at $size compared"
exit $status
