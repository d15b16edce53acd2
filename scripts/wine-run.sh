#!/usr/bin/env bash
# Runs a Windows program under wine with a throwaway prefix and home inside the build tree.
# TMZ_WINE_ROOT picks the folder (default: ./wine-root under the current directory).
set -u
root=${TMZ_WINE_ROOT:-$PWD/wine-root}
mkdir -p "$root/home"
export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
