#!/usr/bin/env bash
# Long runs of the libFuzzer targets, one after another, in the clang tree build/fuzz:
#   fuzz.sh [seconds] [target...]   seconds per target (default 1800); targets default to
#   image_fuzz fuzz_slices_parse fuzz_slices_triangulate fuzz_plugin
# Each target grows its own corpus under build/fuzz-long/<target>/corpus; its libFuzzer output
# goes to build/fuzz-long/<target>/run.log, its resident size every 10 s to rss.txt and any
# crashing input beside them. TMZ_FUZZ_SEED sets the seed (default 7).
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-1800}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(image_fuzz fuzz_slices_parse fuzz_slices_triangulate fuzz_plugin)
[ -n "${TMZ_FUZZ_NO_SETUP:-}" ] || "$top/scripts/setup.sh"

tree=$top/build/fuzz
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMZ_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$tree" -j "${TMZ_JOBS:-2}" "${targets[@]}" image_fuzz_seeds

status=0
for target in "${targets[@]}"; do
  out=$top/build/fuzz-long/$target
  mkdir -p "$out/corpus"
  seeds=() args=()
  case "$target" in
    image_fuzz)
      "$tree/fuzz/assets/image_fuzz_seeds" "$out/seeds" "$out/corpus" \
        /usr/libexec/installed-tests/SDL2_image/{sample.png,sample.jpg,sample.bmp,sample.tga,palette.gif,palette.bmp} >/dev/null
      binary=$tree/fuzz/assets/image_fuzz
      seeds=("$out/seeds" "$top/fuzz/assets/regressions")
      args=(-max_len=65536 -rss_limit_mb=4096 -timeout=20) ;;
    fuzz_slices_parse)
      binary=$tree/fuzz/slices/fuzz_slices_parse
      seeds=("$top/tests/slices/fixtures")
      args=(-dict="$top/fuzz/slices/setup.dict" -timeout=10) ;;
    fuzz_slices_triangulate)
      binary=$tree/fuzz/slices/fuzz_slices_triangulate
      args=(-timeout=10) ;;
    fuzz_plugin)
      binary=$tree/fuzz/plugin/fuzz_plugin
      seeds=("$top/fuzz/plugin/seeds" "$top/fuzz/plugin/regressions")
      args=(-detect_leaks=0 -len_control=0 -max_len=4096 -timeout=20 -rss_limit_mb=4096
            -dict="$top/fuzz/plugin/plugin.dict") ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  # A seed folder that a clone does not have (an empty one is not kept) is left out.
  present=()
  for dir in "${seeds[@]}"; do [ -d "$dir" ] && present+=("$dir"); done
  echo "== $target: ${seconds} s, log $out/run.log"
  (cd "$out" && exec "$binary" -max_total_time="$seconds" -seed="${TMZ_FUZZ_SEED:-7}" -print_final_stats=1 \
     -artifact_prefix="$out/" "${args[@]}" corpus ${present[@]+"${present[@]}"}) >"$out/run.log" 2>&1 &
  pid=$!
  # The resident size every 10 s into rss.txt: libFuzzer's "rss:" is the peak so far, which
  # only ever rises, so it cannot tell a leak from noise.
  echo "seconds rss_kib" >"$out/rss.txt"
  start=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    awk -v t=$((SECONDS - start)) '/^VmRSS/ {print t, $2}' "/proc/$pid/status" >>"$out/rss.txt" 2>/dev/null || true
    sleep 10
  done
  wait "$pid" || status=$?
  grep -E "^#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY" "$out/run.log" | tail -5 || true
done
exit "$status"
