#!/usr/bin/env bash
# The systemd user units of the daily sync: systemd finds nothing to object to, the service
# runs the installed moque-cli sync, and the timer is daily with a randomised delay.
#   sync_units_test.sh UNIT-FOLDER BIN-FOLDER (where moque-cli is installed)
set -uo pipefail
units=$1 bindir=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
service=$units/moque-sync.service timer=$units/moque-sync.timer
grep -qx "ExecStart=$bindir/moque-cli sync .*" "$service" || fail "the service does not run $bindir/moque-cli sync"
grep -qx 'Type=oneshot' "$service" || fail "the service is not a oneshot"
grep -qx 'OnCalendar=daily' "$timer" || fail "the timer is not daily"
grep -qE '^RandomizedDelaySec=[1-9]' "$timer" || fail "the timer has no randomised delay"
grep -qx 'WantedBy=timers.target' "$timer" || fail "the timer cannot be enabled"
if command -v systemd-analyze >/dev/null; then
  # verify also looks for the installed program and its manual page, which a build tree does
  # not have: only what it says of the units' own lines counts.
  findings=$(systemd-analyze verify "$service" "$timer" 2>&1 | grep -v "$bindir/moque-cli\\|man moque-cli" || true)
  [ -z "$findings" ] || fail "systemd-analyze: $findings"
fi
[[ $failures -eq 0 ]] && echo "sync units: all checks passed"
exit $((failures > 0))
