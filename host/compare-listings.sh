#!/usr/bin/env bash
# Compares the `info` listing of a module's Linux build with that of its Windows DLL byte for
# byte; shows the difference and fails when they differ.
# usage: host/compare-listings.sh LINUX_LISTING WINDOWS_LISTING
#        host/compare-listings.sh LINUX_TOOL LINUX_MODULE WINDOWS_TOOL.exe WINDOWS_MODULE.dll
# The second form makes both listings itself, the Windows one under wine through
# scripts/wine-run.sh (TMZ_WINE_ROOT chooses its prefix). `info` needs no display.
set -u
here=$(cd "$(dirname "$0")" && pwd)
cleanup=()
trap 'rm -f "${cleanup[@]}"' EXIT

if [ $# -eq 4 ]; then
  linux=$(mktemp); windows=$(mktemp); cleanup=("$linux" "$windows")
  if ! "$1" info "$2" > "$linux"; then
    echo "compare-listings: '$1 info $2' failed" >&2
    exit 1
  fi
  if ! "$here/../scripts/wine-run.sh" "$3" info "$4" > "$windows"; then
    echo "compare-listings: '$3 info $4' failed under wine" >&2
    exit 1
  fi
  label="$(basename "$2") / $(basename "$4")"
elif [ $# -eq 2 ]; then
  linux=$1; windows=$2
  label="$1 / $2"
else
  echo "usage: $0 LINUX_LISTING WINDOWS_LISTING" >&2
  echo "       $0 LINUX_TOOL LINUX_MODULE WINDOWS_TOOL.exe WINDOWS_MODULE.dll" >&2
  exit 2
fi

status=0
for f in "$linux" "$windows"; do
  if [ ! -s "$f" ]; then
    echo "compare-listings: empty listing ($label)" >&2
    exit 1
  fi
  if LC_ALL=C grep -q $'\r' "$f"; then
    echo "compare-listings: CR line endings in a listing ($label)" >&2
    status=1
  fi
done
if ! cmp -s "$linux" "$windows"; then
  echo "compare-listings: the listings differ ($label):" >&2
  diff -u "$linux" "$windows" | head -n 60 >&2
  exit 1
fi
[ $status -eq 0 ] && echo "compare-listings: identical, $(wc -c < "$linux") bytes ($label)"
exit $status
