#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need. Safe to run again, and while
# another apt client runs (it waits for it).
#
#   setup.sh --deb-src APT_DIR CODENAME OUT_DIR
#       only writes the source entries derived from APT_DIR's binary ones into OUT_DIR
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # apt's messages are matched below; wine needs UTF-8 names
unset LANGUAGE

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libstb-dev libdeflate-dev libimagequant-dev libwebp-dev libglew-dev libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev mesa-utils
  glslang-tools libcli11-dev
  # Only the x86-64 posix-thread cross compiler the Windows build uses, not the whole mingw-w64
  # metapackage (its i686 and win32-thread compilers are most of a 760 MiB unpack).
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 xvfb xauth
  imagemagick libsdl2-image-tests libpugixml-dev ffmpeg zip unzip
  dpkg-dev
)
src_name=tamzo-deb-src  # our files in sources.list.d: .list and/or .sources
lock_wait=900           # seconds to wait for another package manager

# Writes OUT_DIR/$src_name.list and .sources: a deb-src twin of every enabled binary entry of the
# release (CODENAME, CODENAME-updates, ...), each in the format it was written in. Writes nothing
# when the machine already has source entries of the release.
derive_deb_src() {  # apt_dir codename out_dir
  local apt_dir=$1 codename=$2 out=$3 f status=0
  local one_line=() stanzas=()
  [ ! -f "$apt_dir/sources.list" ] || one_line+=("$apt_dir/sources.list")
  for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    if [ ! -f "$f" ] || [ "${f##*/}" = "$src_name.${f##*.}" ]; then continue; fi
    case $f in
      *.list) one_line+=("$f") ;;
      *) stanzas+=("$f") ;;
    esac
  done
  rm -f "$out/$src_name.list" "$out/$src_name.sources"
  # Exit code 3: a source entry of the release exists already.
  local ours='function ours(suite) { return codename == "" || suite == codename || index(suite, codename "-") == 1 }'
  awk -v codename="$codename" "$ours"'
    { line = $0; sub(/^[ \t]+/, "", line) }
    line !~ /^deb(-src)?[ \t]/ { next }
    {
      rest = line; sub(/^deb(-src)?[ \t]+/, "", rest); sub(/^\[[^]]*\][ \t]*/, "", rest)
      split(rest, f, /[ \t]+/)
      if (f[1] ~ /^cdrom:/ || !ours(f[2])) next
      if (line ~ /^deb-src/) { have = 1; next }
      sub(/^deb/, "deb-src", line); print line
    }
    END { exit have ? 3 : 0 }' ${one_line[@]+"${one_line[@]}"} </dev/null >"$out/$src_name.list" || status=$?
  # deb822: one stanza per paragraph; continuation lines (a Signed-By key) and comments kept.
  awk -v codename="$codename" "$ours"'
    BEGIN { RS = "" }
    {
      n = split($0, lines, "\n"); types = ""; suites = ""; enabled = "yes"
      for (i = 1; i <= n; i++) {
        if (index(lines[i], ":") == 0) continue  # comments and continuations never match a name
        name = tolower(substr(lines[i], 1, index(lines[i], ":") - 1))
        value = substr(lines[i], index(lines[i], ":") + 1)
        if (name == "types") types = " " value " "
        else if (name == "suites") suites = value
        else if (name == "enabled") enabled = tolower(value)
      }
      gsub(/[ \t]/, "", enabled)
      if (enabled == "no") next
      k = split(suites, s, /[ \t]+/); mine = 0
      for (i = 1; i <= k; i++) if (s[i] != "" && ours(s[i])) mine = 1
      if (!mine) next
      if (types ~ /[ \t]deb-src[ \t]/) { have = 1; next }
      if (types !~ /[ \t]deb[ \t]/) next
      if (printed++) print ""
      for (i = 1; i <= n; i++) {
        if (tolower(lines[i]) ~ /^types:/) print "Types: deb-src"
        else print lines[i]
      }
    }
    END { exit have ? 3 : 0 }' ${stanzas[@]+"${stanzas[@]}"} </dev/null >"$out/$src_name.sources" || status=$?
  if [ "$status" = 3 ]; then
    rm -f "$out/$src_name.list" "$out/$src_name.sources"
  elif [ "$status" != 0 ]; then
    return "$status"
  fi
  for f in "$out/$src_name.list" "$out/$src_name.sources"; do
    [ -s "$f" ] || rm -f "$f"
  done
}

if [ "${1:-}" = --deb-src ]; then
  [ $# = 4 ] || { echo "usage: $0 --deb-src APT_DIR CODENAME OUT_DIR" >&2; exit 2; }
  derive_deb_src "$2" "$3" "$4"
  exit 0
fi

# Installing and writing apt's sources need root: as root directly, otherwise through sudo. A
# minimal Debian has no sudo; say so plainly instead of failing on "sudo: not found".
sudo_cmd=()
need_root() {  # what needs it
  [ "$(id -u)" -ne 0 ] || return 0
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
    return 0
  fi
  # What to do comes first: "installing ..." can name dozens of packages.
  {
    echo "setup: this needs root, and this machine has no sudo. First either run the script as root"
    echo "setup: (su -, then run it again), or as root install sudo (apt-get install sudo), add your"
    echo "setup: user to the group sudo (adduser NAME sudo), log in again and rerun it."
    echo "setup: What needs root: $1" | fold -s -w 96 | sed 's/ *$//; 2,$s/^/setup:   /'
  } >&2
  exit 1
}
apt_opts=(-o "DPkg::Lock::Timeout=$lock_wait")

# Beside this script; no dirname: the PATH may hold next to nothing.
scripts_dir=${BASH_SOURCE[0]%/*}
[ "$scripts_dir" != "${BASH_SOURCE[0]}" ] || scripts_dir=.
. "$scripts_dir/apt_wait.sh"

# apt's and dpkg's lines in, a line per tenth of each phase out; the full output stays in $1.
progress() {
  awk -v logfile="$1" '
    { print > logfile }
    / newly installed, / { total = $1 + $3; print "setup: " $0; fflush(); next }
    /^Need to get / { print "setup: " $0; fflush(); next }
    /^Get:[0-9]/ { report("downloaded", ++got, ""); next }
    /^Unpacking / { report("unpacked", ++unpacked, $2); next }
    /^Setting up / { report("configured", ++configured, $3); next }
    function report(what, n, name) {
      if (total == 0) return
      if (int(n * 10 / total) > int((n - 1) * 10 / total) || n == total) {
        print "setup: " what " " n "/" total (name == "" ? "" : " (" name ")"); fflush()
      }
    }'
}

echo "setup: checking ${#packages[@]} packages"
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} = 0 ] || need_root "installing ${missing[*]}"

# Debian's source entries, for the source packages the Windows build compiles (GLEW, libdeflate,
# libimagequant), derived from the
# machine's binary entries (debootstrap writes no deb-src line).
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
need_update=0
derived=$(mktemp -d)
derive_deb_src /etc/apt "$codename" "$derived"
for ext in list sources; do
  dest=/etc/apt/sources.list.d/$src_name.$ext
  if [ -f "$derived/$src_name.$ext" ]; then
    if ! cmp -s "$derived/$src_name.$ext" "$dest"; then
      need_root "writing $dest"
      echo "setup: writing $dest"
      "${sudo_cmd[@]}" install -m 644 "$derived/$src_name.$ext" "$dest"
      need_update=1
    fi
  elif [ -f "$dest" ]; then
    need_root "removing $dest"
    "${sudo_cmd[@]}" rm -f "$dest"
    need_update=1
  fi
done
rm -rf "$derived"

if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  echo "setup: updating the package lists"
  apt_wait "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" -q update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]} and what they need"
  log=$(mktemp)
  if ! apt_wait "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get "${apt_opts[@]}" install -y -q --no-install-recommends "${missing[@]}" | progress "$log"; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "setup: installing failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

# Sources the Windows build compiles itself (Debian ships no mingw build of them), each from
# Debian's source package: GLEW (src/glew.c), libdeflate (lib/), libimagequant (its .c files) and
# libwebp (src/ and sharpyuv/), all linked statically into the Windows tools.
top=$(cd "$(dirname "$0")/.." && pwd)
fetch_source() {  # source package, folder under third_party_src, file that marks it done, what to copy...
  local package=$1 dest="$top/third_party_src/$2" marker=$3 tmp src
  shift 3
  [ ! -f "$dest/$marker" ] || return 0
  echo "setup: fetching the $package sources"
  tmp=$(mktemp -d)
  # As root apt downloads as _apt, which needs to write there.
  if [ "$(id -u)" = 0 ] && id -u _apt >/dev/null 2>&1; then chown _apt "$tmp"; fi
  (cd "$tmp" && apt_wait apt-get "${apt_opts[@]}" source -qq "$package" >/dev/null)
  src=$(find "$tmp" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  rm -rf "$dest"
  mkdir -p "$dest"
  # Unquoted: the patterns ('*.c') are expanded inside the source tree.
  # shellcheck disable=SC2068
  (cd "$src" && cp -r $@ "$dest/")
  rm -rf "$tmp"
}
fetch_source glew glew src/glew.c src include
fetch_source libdeflate libdeflate lib/deflate_compress.c lib common_defs.h libdeflate.h COPYING
fetch_source libimagequant libimagequant libimagequant.c '*.c' '*.h' COPYRIGHT
fetch_source libwebp libwebp sharpyuv/sharpyuv.c src sharpyuv COPYING
echo "setup: done"
