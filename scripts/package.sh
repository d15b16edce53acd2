#!/usr/bin/env bash
# Packs the Windows DLLs of a build tree with an install note and the parameter listing:
#   package.sh WINDOWS_TREE LINUX_HOST_TOOL LINUX_PLUGIN_FOLDER OUT_DIR
# The listing is the README's parameter table as plain text; both text files get Windows line
# endings. The Linux modules must list the same names (the test command checks the same of the
# DLLs and of the packed listing). Prints the path of the zip.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
tree=${1:?windows build tree}
host=${2:?linux host tool}
modules=${3:?folder of the linux modules}
out=${4:?output folder}
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(TamzoLogotrain VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name="logotrain-$version-win64"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$tree/plugin/logotrain_fx.dll" "$tree/plugin/logotrain.dll" "$stage/$name/"
# The text files get Windows line endings: older Notepads show Unix ones as one long line.
crlf() { sed 's/\r*$/\r/'; }
crlf < "$top/docs/INSTALL.txt" > "$stage/$name/INSTALL.txt"
"$top/scripts/parameters.sh" text | crlf > "$stage/$name/PARAMETERS.txt"
for variant in effect:logotrain_fx source:logotrain; do
  "$top/scripts/parameters.sh" check "${variant%%:*}" "$host" "$modules/${variant#*:}.so"
done

mkdir -p "$out"
# Written under a temporary name and renamed: a zip that exists is complete.
(cd "$stage" && zip -q -X -r "$name.zip" "$name")
mv "$stage/$name.zip" "$out/$name.zip.part"
mv "$out/$name.zip.part" "$out/$name.zip"
echo "$out/$name.zip"
