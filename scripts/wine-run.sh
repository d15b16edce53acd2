#!/usr/bin/env bash
# Runs a Windows program under wine with a throwaway prefix and home inside the build tree.
# TMZ_WINE_ROOT picks the folder (default: ./wine-root under the current directory).
set -u
root=${TMZ_WINE_ROOT:-$PWD/wine-root}
mkdir -p "$root/home"
export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export WINEDEBUG=-all
# wine turns Windows file names into Unix ones through the locale: without UTF-8 it cannot
# create names outside ASCII.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
