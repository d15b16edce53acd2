#!/usr/bin/env bash
# setup.sh --deb-src against sample apt configurations: each case lays out an apt folder and the
# files it must derive (want/); none means nothing is derived. Every case is run a second time
# with its result installed, which must change nothing.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

new_case() { dir=$work/$1; mkdir -p "$dir/apt/sources.list.d" "$dir/want"; }
put() { mkdir -p "$(dirname "$dir/$1")"; cat >"$dir/$1"; }
run_case() {
  local name=${dir##*/} ok=1
  mkdir -p "$dir/out" "$dir/again"
  bash "$setup" --deb-src "$dir/apt" bookworm "$dir/out"
  diff -r "$dir/want" "$dir/out" || ok=0
  cp "$dir/out/." "$dir/apt/sources.list.d/" -r
  bash "$setup" --deb-src "$dir/apt" bookworm "$dir/again"
  diff -r "$dir/want" "$dir/again" || { echo "second run differs"; ok=0; }
  if [ $ok = 1 ]; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}

# What debootstrap writes, with options, comments, another release, a CD and a third party.
new_case one_line
put apt/sources.list <<'X'
# deb-src http://mirror.example/debian bookworm main
deb http://mirror.example/debian bookworm main
  deb [arch=amd64 lang=none] http://mirror.example/debian bookworm-updates main contrib
deb http://mirror.example/debian-security bookworm-security main

deb http://mirror.example/debian trixie main
deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main
deb cdrom:[Debian_12]/ bookworm main
X
put apt/sources.list.d/vendor.list <<'X'
deb [signed-by=/usr/share/keyrings/vendor.gpg] https://apt.vendor.example/apt vendor-bookworm main
X
put want/tamzo-deb-src.list <<'X'
deb-src http://mirror.example/debian bookworm main
deb-src [arch=amd64 lang=none] http://mirror.example/debian bookworm-updates main contrib
deb-src http://mirror.example/debian-security bookworm-security main
X
run_case

# What Debian 12 images ship: deb822 stanzas; a disabled one and a third party's are left out.
new_case deb822
put apt/sources.list.d/debian.sources <<'X'
Types: deb
#Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEAC
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
Enabled: no
URIs: http://mirror.example/debian
Suites: bookworm-backports
Components: main
X
put apt/sources.list.d/vendor.sources <<'X'
Types: deb
URIs: https://deb.vendor.example/node
Suites: nodistro
Components: main
X
put want/tamzo-deb-src.sources <<'X'
Types: deb-src
#Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEAC
 -----END PGP PUBLIC KEY BLOCK-----
X
run_case

# Both formats at once: each derived file keeps its own format.
new_case both
put apt/sources.list <<'X'
deb http://mirror.example/debian bookworm main
X
put apt/sources.list.d/security.sources <<'X'
Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
X
put want/tamzo-deb-src.list <<'X'
deb-src http://mirror.example/debian bookworm main
X
put want/tamzo-deb-src.sources <<'X'
Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
X
run_case

# Source entries of the release already there, in either format: nothing derived.
new_case have_one_line
put apt/sources.list <<'X'
deb http://mirror.example/debian bookworm main
deb-src http://mirror.example/debian bookworm main
X
run_case

new_case have_deb822
put apt/sources.list.d/debian.sources <<'X'
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
X
put apt/sources.list <<'X'
deb http://mirror.example/debian bookworm-updates main
X
run_case

# Files of ours are not taken for the machine's own source entries.
new_case stale
put apt/sources.list.d/tamzo-deb-src.list <<'X'
deb-src http://old.example/debian bookworm main
X
put apt/sources.list.d/debian.sources <<'X'
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
X
put want/tamzo-deb-src.sources <<'X'
Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
X
run_case

# No entry of the release at all.
new_case none
put apt/sources.list <<'X'
deb http://mirror.example/debian trixie main
X
run_case

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
