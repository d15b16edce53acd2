#!/usr/bin/env bash
# Compares two `info` listings of the same module (e.g. the Linux build and the Windows DLL
# under wine) byte for byte; shows the difference and fails when they differ.
# usage: host/compare-listings.sh LINUX_LISTING WINDOWS_LISTING
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 LINUX_LISTING WINDOWS_LISTING" >&2
  exit 2
fi
status=0
for f in "$1" "$2"; do
  if [ ! -s "$f" ]; then
    echo "compare-listings: missing or empty listing: $f" >&2
    exit 1
  fi
  if LC_ALL=C grep -q $'\r' "$f"; then
    echo "compare-listings: $f has CR line endings" >&2
    status=1
  fi
done
if ! cmp -s "$1" "$2"; then
  echo "compare-listings: $1 and $2 differ:" >&2
  diff -u "$1" "$2" | head -n 60 >&2
  exit 1
fi
[ $status -eq 0 ] && echo "compare-listings: identical ($(wc -c < "$1") bytes)"
exit $status
