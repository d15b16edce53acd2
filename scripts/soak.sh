#!/usr/bin/env bash
# The reliability soak: both modules in one host process under parameter, file and instance
# churn, in a Release tree (build/soak-release). Prints the figures and keeps them in
# build/soak-release/soak-<mode>.txt.
#   soak.sh [short|long]   short (default): about a minute; long: about 30 minutes
# TMZ_SOAK_ROUNDS overrides the rounds (one frame of each of the 16 instances per round),
# TMZ_SOAK_SEED the seed (default 1). The sanitizer runs of the short soak are part of
# scripts/test.sh (asan and tsan stages).
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-short}
case "$mode" in
  short) rounds=${TMZ_SOAK_ROUNDS:-30} ;;
  long) rounds=${TMZ_SOAK_ROUNDS:-400} ;;
  *) echo "usage: $0 [short|long]" >&2; exit 2 ;;
esac
[ -n "${TMZ_SOAK_NO_SETUP:-}" ] || "$top/scripts/setup.sh"

tree=$top/build/soak-release
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$tree" -j "${TMZ_JOBS:-2}" soak_tests threads_soak_tests logotrain_fx logotrain

report=$tree/soak-$mode.txt
{
  echo "== ./scripts/soak.sh $mode ($(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown), rounds $rounds, seed ${TMZ_SOAK_SEED:-1}, $(date -u +%Y-%m-%dT%H:%MZ))"
} >"$report"
status=0
TMZ_SOAK_ROUNDS=$rounds TMZ_SOAK_REPORT=$report "$tree/tests/soak/soak_tests" || status=$?
# The process ended by itself: a crash shows as a signal here.
[ "$status" -lt 128 ] || echo "crashed: signal $((status - 128))" | tee -a "$report"
echo "exit status $status" >>"$report"
if [ "$mode" = short ]; then
  "$tree/tests/soak/threads_soak_tests" | tee -a "$report" | grep -E "threads soak|PASSED|FAILED" || status=$?
fi
echo "figures: $report"
exit "$status"
