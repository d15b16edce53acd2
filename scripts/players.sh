#!/usr/bin/env bash
# Plays a 1920x1080 loop in real players and checks that frame 0 shows the colours the module drew.
#
#   scripts/players.sh [--keep] [BUILD_DIR]
#
# BUILD_DIR holds the release tools (host/logotrain-host, plugin/logotrain.so); default
# build/release. Installs the players from Debian's packages (as root, or through sudo), renders
# MP4 (1080p and 480x270), WebM, ProRes and a PNG of frame 0, decodes frame 0 with ffmpeg, mpv,
# GStreamer, Chromium and VLC, and prints, per format and player, the largest difference in levels
# (R, G, B) from the PNG at probe points inside flat colour, and whether the alpha survived.
# A hand-made untagged BT.601 MP4 of the same frame must differ in some player by more than the
# tolerance: the probes can see a wrong matrix. Exits 1 when a player in the checked columns is
# off by more than 3 levels on an opaque probe, or the untagged file is not seen to be off.
# --keep leaves the work folder (files, decoded frames, per-probe details) in place.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE

top=$(cd "$(dirname "$0")/.." && pwd)
keep=0
build=$top/build/release
for a in "$@"; do
  case $a in
    --keep) keep=1 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "players: unknown option $a" >&2; exit 2 ;;
    *) build=$a ;;
  esac
done
host=$build/host/logotrain-host
module=$build/plugin/logotrain.so
for f in "$host" "$module"; do
  [ -f "$f" ] || { echo "players: $f is missing: give the folder of a release build" >&2; exit 2; }
done

tolerance=3
background=808080  # behind the tiles in the MP4s; a grey probe of its own
settings=(--set Tiles=4 --set Speed=0)  # four big logos that stand still: every frame is frame 0

# --- the players, from Debian's packages ----------------------------------------------------------
packages=(
  ffmpeg python3 xvfb
  mpv
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad  # the VP9 alpha decoder bin
  gstreamer1.0-libav        # H.264 and ProRes decoders
  chromium
  vlc-bin vlc-plugin-base vlc-plugin-video-output
)
lock_wait=900
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "players: installing needs root, and there is no sudo" >&2; exit 1; }
  as_root=(sudo)
fi
# Beside this script; no dirname: the PATH may hold next to nothing.
scripts_dir=${BASH_SOURCE[0]%/*}
[ "$scripts_dir" != "${BASH_SOURCE[0]}" ] || scripts_dir=.
. "$scripts_dir/apt_wait.sh"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "players: installing ${missing[*]}"
  apt_wait "${as_root[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_wait" -q update >/dev/null
  apt_wait "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_wait" \
    install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- the work folder and what runs in the background ----------------------------------------------
work=$(mktemp -d /tmp/players.XXXXXX)
chmod 755 "$work"  # VLC runs as nobody when we are root
http_pid="" xvfb_pid=""
cleanup() {
  [ -z "$http_pid" ] || kill "$http_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  if [ "$keep" = 1 ]; then echo "players: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/vlc/home" "$work/vlc/scene"
details=$work/details.txt
: >"$details"

# Probe points and measuring, with ffmpeg reading the pictures.
cat >"$work/probe.py" <<'EOF'
"""Probe points inside flat colour of a reference frame; a decoded frame measured at them."""
import json, subprocess, sys

def ffprobe(path, entry):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=" + entry, "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout
    return out.split()[0].strip(",")

def raw(path, fmt):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", fmt, "-"], check=True, capture_output=True).stdout

def size(path):
    w, h = ffprobe(path, "width,height").split(",")[:2]
    return int(w), int(h)

def pick(ref, min_radius=8):
    """Per colour that is opaque or fully transparent, up to two points deepest inside it."""
    w, h = size(ref)
    px = raw(ref, "rgba")
    c = max(1, round(w / 480))  # cells of c x c pixels keep the pure-Python passes short
    cw, ch = w // c, h // c
    colour = [None] * (cw * ch)  # a cell's colour when all its pixels share it
    for j in range(ch):
        rows = [px[(j * c + k) * w * 4:((j * c + k) * w + cw * c) * 4] for k in range(c)]
        for i in range(cw):
            first = rows[0][i * c * 4:i * c * 4 + 4]
            if first[3] in (0, 255) and all(r[i * c * 4:(i + 1) * c * 4] == first * c for r in rows):
                colour[j * cw + i] = first
    # Chessboard distance in cells to the nearest cell of another colour, or the border.
    d = [0] * (cw * ch)
    def sweep(order, neighbours):
        for j, i in order:
            n = j * cw + i
            if colour[n] is None:
                continue
            near = min(d[(j + dj) * cw + i + di]
                       if 0 <= j + dj < ch and 0 <= i + di < cw
                       and colour[(j + dj) * cw + i + di] == colour[n] else 0
                       for dj, di in neighbours)
            d[n] = near + 1 if d[n] == 0 else min(d[n], near + 1)
    order = [(j, i) for j in range(ch) for i in range(cw)]
    sweep(order, [(-1, -1), (-1, 0), (-1, 1), (0, -1)])
    sweep(reversed(order), [(1, 1), (1, 0), (1, -1), (0, 1)])
    groups = {}
    for n, col in enumerate(colour):
        if col is not None and (d[n] - 1) * c >= min_radius:
            groups.setdefault(col, []).append(n)
    probes = []
    for col, cells in groups.items():
        cells.sort(key=lambda n: -d[n])
        chosen = []
        for n in cells:
            x, y = (n % cw) * c + c // 2, (n // cw) * c + c // 2
            if all(abs(x - a) + abs(y - b) >= 64 for a, b in chosen):
                chosen.append((x, y))
                probes.append({"x": x, "y": y, "rgba": list(col), "radius": (d[n] - 1) * c})
            if len(chosen) == 2:
                break
    return {"width": w, "height": h, "probes": probes}

def read(img, w):
    # 8-bit pictures are read as they are: swscale widens 8 bits to 16 by a shift, not by 257.
    deep = any(t in ffprobe(img, "pix_fmt") for t in ("48", "64"))
    px = raw(img, "rgba64le" if deep else "rgba")
    def at(x, y):
        if not deep:
            return list(px[(y * w + x) * 4:(y * w + x) * 4 + 4])
        o = (y * w + x) * 8
        return [(int.from_bytes(px[o + 2 * k:o + 2 * k + 2], "little") * 255 + 32767) // 65535
                for k in range(4)]
    return at

def compare(probes, img, background, mode):
    """mode: opaque (transparent probes show the background: the file has no alpha), alpha (the
    picture's alpha checked), over (the picture is the video over the background: the alpha is
    kept where transparent probes show the background), screen (no alpha to check: transparent
    probes skipped)."""
    w, h = size(img)
    if (w, h) != (probes["width"], probes["height"]):
        return "failed", [f"frame is {w}x{h}, not {probes['width']}x{probes['height']}"]
    at = read(img, w)
    worst, alphas, lines = 0, [], []
    for p in probes["probes"]:
        got, want = at(p["x"], p["y"]), p["rgba"]
        where = f"({p['x']},{p['y']})"
        if want[3] == 0:
            if mode == "alpha":
                alphas.append(got[3] <= 3)
                lines.append(f"{where} transparent: alpha {got[3]}")
                continue
            if mode == "screen":
                continue
            want = list(background) + [255]
            if mode == "over":
                diff = max(abs(a - b) for a, b in zip(got[:3], want[:3]))
                alphas.append(diff <= 3)
                lines.append(f"{where} transparent: want the background {tuple(want[:3])} got "
                             f"{tuple(got[:3])}: {diff}")
                continue
        elif mode == "alpha":
            alphas.append(got[3] >= 252)
        diff = max(abs(a - b) for a, b in zip(got[:3], want[:3]))
        worst = max(worst, diff)
        lines.append(f"{where} want {tuple(want[:3])} got {tuple(got[:3])}"
                     + (f" alpha {got[3]}" if mode == "alpha" else "") + f": {diff}")
    alpha = "" if mode not in ("alpha", "over") else " kept" if all(alphas) else " lost"
    return f"{worst}{alpha}", lines

def blank(probes, img):
    at = read(img, size(img)[0])
    return all(at(p["x"], p["y"])[:3] == [0, 0, 0] for p in probes["probes"])

if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "pick":  # pick REF.png OUT.json
        result = pick(sys.argv[2])
        if not result["probes"]:
            sys.exit(f"{sys.argv[2]}: no flat area to probe")
        with open(sys.argv[3], "w") as f:
            json.dump(result, f)
        for p in result["probes"]:
            rgba = "transparent" if p["rgba"][3] == 0 else "#%02x%02x%02x" % tuple(p["rgba"][:3])
            print(f"  ({p['x']},{p['y']}) {rgba}, flat {p['radius']} px around")
    elif cmd == "size":  # size PROBES.json
        with open(sys.argv[2]) as f:
            p = json.load(f)
        print(f"{p['width']}x{p['height']}")
    elif cmd == "blank":  # blank PROBES.json IMAGE: exit 0 while every probe is black
        with open(sys.argv[2]) as f:
            sys.exit(0 if blank(json.load(f), sys.argv[3]) else 1)
    elif cmd == "compare":  # compare PROBES.json IMAGE RRGGBB MODE: cell on stdout, probes on stderr
        with open(sys.argv[2]) as f:
            probes = json.load(f)
        cell, lines = compare(probes, sys.argv[3], bytes.fromhex(sys.argv[4]), sys.argv[5])
        print(cell)
        print("\n".join("  " + l for l in lines), file=sys.stderr)
EOF
probe() { python3 "$work/probe.py" "$@"; }

# --- the files ------------------------------------------------------------------------------------
render() {  # out width height [options...]
  local out=$1 w=$2 h=$3
  shift 3
  "$host" render "$module" --out "$work/$out" --width "$w" --height "$h" "${settings[@]}" "$@" \
    >>"$work/render.log" 2>&1 || { cat "$work/render.log" >&2; exit 1; }
}
echo "players: rendering with $host"
render ref.png 1920 1080
render ref_small.png 480 270
render loop.mp4 1920 1080 --frames 2 --background "#$background"
render small.mp4 480 270 --frames 2 --background "#$background"
render loop.webm 1920 1080 --frames 2
render loop.mov 1920 1080 --frames 2 --codec prores
# The fault the probes must see: the same frame in BT.601 without a word about it, which players
# read as BT.709 at this size. Encoded as the host encodes its MP4.
ffmpeg -v error -f lavfi -i "color=c=0x$background:s=1920x1080:r=60,format=rgb24" -i "$work/ref.png" \
  -filter_complex "[0][1]overlay=format=rgb,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p" \
  -frames:v 2 -c:v libx264 -preset ultrafast -crf 16 -an "$work/bt601.mp4"
for f in loop.mp4 small.mp4 loop.webm loop.mov bt601.mp4; do
  ln -s "../$f" "$work/www/$f"
  echo "  $f: $(ffprobe -v error -select_streams v:0 -show_entries \
    stream=codec_name,pix_fmt,width,height,color_range,color_space,color_transfer,color_primaries \
    -of csv=p=0 "$work/$f")"
done
echo "players: probe points, 1920x1080"
probe pick "$work/ref.png" "$work/p1080.json"
echo "players: probe points, 480x270"
probe pick "$work/ref_small.png" "$work/p270.json"

# --- decoders (FILE OUT PROBES): frame 0 of FILE as a picture OUT, or a reason on stderr ---------
dec_ffmpeg() {
  local in=() fmt=rgba
  case $1 in
    *.webm) in=(-c:v libvpx-vp9) ;;  # its default VP9 decoder drops the alpha
    *.mov) fmt=rgba64be ;;           # 12-bit ProRes
  esac
  # Its default conversion to RGB rounds coarsely; the accurate one is the reference decoder.
  ffmpeg -v error "${in[@]}" -i "$1" -frames:v 1 \
    -vf "scale=flags=accurate_rnd+full_chroma_int,format=$fmt" -y "$2"
}
dec_mpv() {
  local dir=$work/out/mpv.$$ vd=()
  rm -rf "$dir"
  case $1 in *.webm) vd=(--vd=libvpx-vp9) ;; esac  # the default VP9 decoder drops the alpha
  timeout 120 mpv --no-config --vo=image --vo-image-format=png --vo-image-outdir="$dir" --frames=1 \
    --no-audio --msg-level=all=error "${vd[@]}" "$1" || return 1
  mv "$dir"/00000001.png "$2" || return 1
  rm -rf "$dir"
}
# GStreamer converted to 16 bits a channel: its 8-bit RGBA path rounds in fixed point.
dec_gst() {
  local size
  size=$(probe size "$3") || return 1
  timeout 120 gst-launch-1.0 -q filesrc location="$1" ! decodebin ! videoconvert dither=none \
    ! video/x-raw,format=RGBA64_LE ! filesink location="$2.raw" || return 1
  ffmpeg -v error -f rawvideo -pixel_format rgba64le -video_size "$size" -i "$2.raw" -frames:v 1 -y "$2" || return 1
  rm -f "$2.raw"
}
dec_gst8() {
  timeout 120 gst-launch-1.0 -q filesrc location="$1" ! decodebin ! videoconvert \
    ! video/x-raw,format=RGBA ! pngenc snapshot=true ! filesink location="$2"
}
cat >"$work/www/frame.html" <<'EOF'
<!doctype html>
<meta charset="utf-8">
<title>frame 0</title>
<pre id="out">no frame</pre>
<script>
const out = document.getElementById('out');
const v = document.createElement('video');
v.muted = true;
v.preload = 'auto';
v.onerror = () => { out.textContent = 'ERROR ' + (v.error ? v.error.code + ' ' + v.error.message : ''); };
v.addEventListener('loadeddata', () => { v.currentTime = 0; }, { once: true });
v.addEventListener('seeked', () => {
  const c = document.createElement('canvas');
  c.width = v.videoWidth;
  c.height = v.videoHeight;
  c.getContext('2d').drawImage(v, 0, 0);
  out.textContent = 'FRAME ' + c.toDataURL('image/png');
}, { once: true });
v.src = new URLSearchParams(location.search).get('v');
</script>
EOF
http_port=
start_http() {
  python3 -u -m http.server --bind 127.0.0.1 --directory "$work/www" 0 >"$work/http.log" 2>&1 &
  http_pid=$!
  for _ in $(seq 50); do
    http_port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/http.log" | head -n 1)
    [ -z "$http_port" ] || return 0
    sleep 0.1
  done
  echo "the HTTP server did not start" >&2
  return 1
}
chromium_frame() {  # file out flags...
  local file=$1 out=$2 profile page
  shift 2
  [ -n "$http_port" ] || { echo "no HTTP server" >&2; return 1; }
  profile=$(mktemp -d)
  page=$work/out/page.html
  timeout 120 chromium --headless --no-sandbox --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --autoplay-policy=no-user-gesture-required --force-color-profile=srgb \
    --virtual-time-budget=10000 "$@" \
    --dump-dom "http://127.0.0.1:$http_port/frame.html?v=${file##*/}" >"$page" 2>"$work/out/chromium.err" || true
  rm -rf "$profile"
  if ! grep -q 'FRAME data:image/png;base64,' "$page"; then
    echo "cannot play: $(sed -n 's/.*<pre id="out">\([^<]*\)<.*/\1/p' "$page")" >&2
    return 1
  fi
  sed -n 's/.*FRAME data:image\/png;base64,\([A-Za-z0-9+/=]*\).*/\1/p' "$page" | base64 -d >"$out"
}
cat >"$work/www/page.html" <<'EOF'
<!doctype html>
<meta charset="utf-8">
<title>the video on a page</title>
<style>html, body { margin: 0; overflow: hidden } video { display: block }</style>
<video id="v" muted preload="auto"></video>
<script>
const q = new URLSearchParams(location.search);
document.body.style.background = '#' + q.get('bg');
const v = document.getElementById('v');
v.addEventListener('loadeddata', () => { v.currentTime = 0; }, { once: true });
v.src = q.get('v');
</script>
EOF
# With a GPU Chromium converts YUV in a shader; SwiftShader stands in for one here.
gpu=(--use-angle=swiftshader --enable-unsafe-swiftshader)
# Whether Chromium plays FILE, with the canvas's frame kept: a screenshot shows no error.
chromium_plays() {  # file
  local mark=$work/out/plays.${1##*/}
  if [ ! -f "$mark" ]; then
    if chromium_frame "$1" "$mark.png" "${gpu[@]}" 2>"$mark.err"; then echo yes; else echo no; fi >"$mark"
  fi
  [ "$(cat "$mark")" = yes ] || { cat "$mark.err" >&2; return 1; }
}
# What the page shows: a screenshot of the video over the page's background.
chromium_page() {  # file out probes flags...
  local file=$1 out=$2 size profile shot=$work/out/shot.png
  chromium_plays "$file" || return 1
  size=$(probe size "$3") || return 1
  shift 3
  [ -n "$http_port" ] || { echo "no HTTP server" >&2; return 1; }
  profile=$(mktemp -d)
  rm -f "$shot"
  timeout 120 chromium --headless --no-sandbox --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --force-color-profile=srgb --hide-scrollbars \
    --window-size="${size/x/,}" --virtual-time-budget=10000 "$@" --screenshot="$shot" \
    "http://127.0.0.1:$http_port/page.html?v=${file##*/}&bg=$background" \
    >"$work/out/chromium.log" 2>&1 || true
  rm -rf "$profile"
  [ -s "$shot" ] || { echo "no screenshot: $(tail -n 1 "$work/out/chromium.log")" >&2; return 1; }
  ffmpeg -v error -i "$shot" -vf "crop=${size/x/:}:0:0" -y "$out"
}
dec_chromium() { chromium_page "$1" "$2" "$3" "${gpu[@]}"; }
dec_chromium_canvas() { chromium_plays "$1" && cp "$work/out/plays.${1##*/}.png" "$2"; }
dec_chromium_sw() { chromium_page "$1" "$2" "$3" --disable-gpu; }
# VLC refuses to run as root.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chown -R nobody:nogroup "$work/vlc"
fi
vlc_env=(env HOME="$work/vlc/home" XDG_RUNTIME_DIR="$work/vlc/home")
# VLC's software snapshot path (scene filter).
dec_vlc_scene() {
  local size dir=$work/vlc/scene
  size=$(probe size "$3")
  rm -f "$dir"/*
  timeout 120 "${as_user[@]}" "${vlc_env[@]}" cvlc --intf dummy --vout dummy --no-audio \
    --video-filter=scene --scene-format=png --scene-ratio=1 --scene-width="${size%x*}" \
    --scene-height="${size#*x}" --scene-prefix=f --scene-path="$dir" "$1" vlc://quit \
    >"$work/out/vlc.log" 2>&1 || true
  [ -f "$dir/f00001.png" ] || { echo "no snapshot: $(tail -n 1 "$work/out/vlc.log")" >&2; return 1; }
  cp "$dir/f00001.png" "$2"
}
# VLC as it shows a video: its OpenGL output on a virtual screen, grabbed once the picture is up.
# The loop's frames are all frame 0, so the frame it pauses on at the end is frame 0.
xvfb_display=
start_xvfb() {
  Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    xvfb_display=$(head -n 1 "$work/display" 2>/dev/null)
    [ -z "$xvfb_display" ] || return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}
dec_vlc_gl() {
  local size pid grab=$work/out/grab.png shown=0
  size=$(probe size "$3")
  [ -n "$xvfb_display" ] || { echo "no Xvfb" >&2; return 1; }
  "${as_user[@]}" "${vlc_env[@]}" DISPLAY=":$xvfb_display" cvlc --intf dummy --vout=gl --no-audio \
    --no-video-title-show --no-embedded-video --no-video-deco --play-and-pause "$1" \
    >"$work/out/vlc_gl.log" 2>&1 &
  pid=$!
  for _ in $(seq 30); do
    sleep 1
    ffmpeg -v error -f x11grab -video_size "$size" -i ":$xvfb_display.0+0,0" -frames:v 1 -y "$grab" \
      || break
    if ! probe blank "$3" "$grab"; then shown=1; break; fi
  done
  sleep 1  # the last frame, paused
  [ "$shown" = 0 ] || ffmpeg -v error -f x11grab -video_size "$size" -i ":$xvfb_display.0+0,0" \
    -frames:v 1 -y "$2" || shown=0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$shown" = 1 ] || { echo "nothing on the screen: $(tail -n 1 "$work/out/vlc_gl.log")" >&2; return 1; }
}

# --- the table ------------------------------------------------------------------------------------
# Checked columns: the verdict. The others show paths of those players that round coarsely or
# ignore the tags whatever the file says; they are printed for the record.
columns=(ffmpeg mpv gst chromium vlc_gl gst8 chromium_canvas chromium_sw vlc_scene)
checked=5
heads1=(ffmpeg mpv GStreamer Chromium VLC GStreamer Chromium Chromium VLC)
heads2=("" "" "16-bit" "page" "OpenGL" "8-bit" "canvas" "no GPU" "snapshot")
rows=(mp4 small webm prores bt601)
declare -A file=([mp4]=loop.mp4 [small]=small.mp4 [webm]=loop.webm [prores]=loop.mov [bt601]=bt601.mp4)
declare -A label=([mp4]="MP4 1920x1080" [small]="MP4 480x270" [webm]="WebM VP9" [prores]="ProRes 4444"
  [bt601]="untagged BT.601 MP4")
declare -A probes=([mp4]=p1080 [small]=p270 [webm]=p1080 [prores]=p1080 [bt601]=p1080)
declare -A alpha=([webm]=1 [prores]=1)
declare -A cell value
# Started here, not by the decoders: those run in subshells, which would each start their own.
start_http || true
start_xvfb || true
for r in "${rows[@]}"; do
  for c in "${columns[@]}"; do
    mode=opaque
    if [ -n "${alpha[$r]:-}" ]; then
      case $c in
        vlc_gl) mode=screen ;;  # VLC's window has no background of ours to show through
        chromium|chromium_sw) mode=over ;;
        *) mode=alpha ;;
      esac
    fi
    out=$work/out/${c}_$r.png
    pj=$work/${probes[$r]}.json
    echo "== ${label[$r]} / $c" >>"$details"
    if err=$("dec_$c" "$work/${file[$r]}" "$out" "$pj" 2>&1 >/dev/null) && [ -s "$out" ]; then
      cell[$r.$c]=$(probe compare "$pj" "$out" "$background" "$mode" 2>>"$details") || cell[$r.$c]=failed
    else
      case $err in "cannot play"*) cell[$r.$c]="cannot play" ;; *) cell[$r.$c]=failed ;; esac
      echo "  ${err:-no picture}" | head -n 3 >>"$details"
    fi
    case ${cell[$r.$c]} in [0-9]*) value[$r.$c]=${cell[$r.$c]%% *} ;; *) value[$r.$c]= ;; esac
    printf '.' >&2
  done
done
echo >&2

line() { printf '%-20s' "$1"; shift; for v in "$@"; do printf ' %-11s' "$v"; done; echo; }
echo
echo "Largest difference in levels (R,G,B) from the module's frame over the probes; 'kept'/'lost':"
echo "the alpha of WebM and ProRes. Checked against $tolerance levels: the first $checked players."
line "" "${heads1[@]}"
line "" "${heads2[@]}"
for r in "${rows[@]}"; do
  cells=()
  for c in "${columns[@]}"; do cells+=("${cell[$r.$c]}"); done
  line "${label[$r]}" "${cells[@]}"
done
echo

status=0
for r in mp4 small webm prores; do
  for c in "${columns[@]:0:$checked}"; do
    v=${value[$r.$c]:-}
    if [ -n "$v" ] && [ "$v" -gt "$tolerance" ]; then
      echo "FAIL: ${label[$r]} in $c is off by $v levels"
      status=1
    fi
  done
done
seen=
for c in mpv gst chromium vlc_gl; do
  v=${value[bt601.$c]:-}
  if [ -n "$v" ] && [ "$v" -gt "$tolerance" ]; then seen="$seen $c($v)"; fi
done
if [ -n "$seen" ]; then
  echo "self-check: the untagged BT.601 file is off by more than $tolerance levels in:$seen"
else
  echo "FAIL: self-check: no player shows the untagged BT.601 file off: the probes prove nothing"
  status=1
fi

echo
echo "Notes:"
echo "- GStreamer 8-bit: videoconvert to RGBA in its 8-bit fixed-point path (same matrix, coarser)."
echo "- Chromium page: a screenshot of the video on a page of the background's colour, with"
echo "  SwiftShader as the GPU. Canvas: drawImage and the canvas's pixels (its alpha), same GPU."
echo "  No GPU: the page again with --disable-gpu, where YUV becomes RGB on the CPU."
echo "- VLC snapshot: its software converter (scene filter) takes every YUV file as BT.601."
echo "- VLC OpenGL shows no alpha on a screen; mpv and ffmpeg keep WebM's alpha with libvpx-vp9."
echo
echo "Versions:"
echo "  ffmpeg $(dpkg-query -W -f='${Version}' ffmpeg)"
echo "  mpv $(dpkg-query -W -f='${Version}' mpv)"
echo "  GStreamer $(dpkg-query -W -f='${Version}' gstreamer1.0-tools) (libav $(dpkg-query -W -f='${Version}' gstreamer1.0-libav))"
echo "  Chromium $(dpkg-query -W -f='${Version}' chromium)"
echo "  VLC $(dpkg-query -W -f='${Version}' vlc-bin)"
[ "$keep" = 0 ] || echo "Per-probe values: $details"
exit "$status"
