# Sourced by the scripts that install packages. apt_wait CMD...: runs an apt command, retrying
# for up to $lock_wait seconds while another client holds a lock: DPkg::Lock::Timeout covers the
# dpkg locks but not the package lists' lock that `update` takes.
apt_wait() {
  local err waited=0 rc
  err=$(mktemp)
  while :; do
    rc=0
    "$@" 2>"$err" || rc=$?
    if [ "$rc" != 0 ] && grep -q "Could not get lock" "$err" && [ "$waited" -lt "$lock_wait" ]; then
      [ "$waited" -gt 0 ] || echo "${0##*/}: waiting for another package manager: $(grep -m1 'Could not get lock' "$err")" >&2
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$rc"
  done
}
