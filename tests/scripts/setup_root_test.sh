#!/usr/bin/env bash
# setup.sh run by a user who is not root on a machine without sudo (a minimal Debian), with
# packages missing: it must stop before apt-get, say that root is needed and how to get it, and
# not fail on "sudo: not found". The commands it reaches are stand-ins on a PATH without sudo.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
for tool in grep sed cat fold; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' > "$bin/id"
printf '#!/bin/sh\nexit 1\n' > "$bin/dpkg-query"  # nothing installed
printf '#!/bin/sh\necho "$0 $*" >> %s/ran\n' "$work" > "$bin/apt-get"
chmod +x "$bin"/id "$bin"/dpkg-query "$bin"/apt-get

status=0
PATH=$bin "$BASH" "$setup" > "$work/out" 2>&1 || status=$?
failed=0
fail() { echo "FAILED: $*"; failed=1; }
[ "$status" = 1 ] || fail "exit status $status, not 1"
grep -q "needs root, and this machine has no sudo" "$work/out" || fail "no word about root and sudo"
grep -q "run the script as root" "$work/out" || fail "no way out offered"
! grep -q "not found" "$work/out" || fail "a command was not found"
[ ! -e "$work/ran" ] || fail "apt-get ran: $(cat "$work/ran")"
if [ "$failed" = 1 ]; then
  echo "--- setup.sh said:"
  cat "$work/out"
  exit 1
fi
echo "setup.sh without root and sudo: stops and says so"
