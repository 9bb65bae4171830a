#!/usr/bin/env bash
# A run of the real app by hand: its clock ahead of the backend's while the backend's token endpoint
# fails every refresh, a rule change made meanwhile, then the endpoint recovered.
# - the first start signs in (no fault, the real clock); DAYS (default 60) days recorded under cloud sync
#   are seeded into the records and the backend;
# - the second start runs under faketime (APP_CLOCK, default +2h: the stored session looks spent), the
#   proxy (fault_proxy.py) answering 500 to every refresh; the Categories screen's Apps tab moves XTerm
#   from Coding to Writing; after FAIL_500 s (default 90) the refreshes are answered 429 for FAIL_429 s
#   (default 60); then everything is forwarded;
# - once the outbox and the queue are empty, the cloud is compared with the records table by table, each
#   day's totals with its sessions (day_totals.py), and the proxy's log says how many refreshes went out
#   and how many data requests carried no user's token; then a quit, a third start (same clock) and the
#   same checks again: nothing the change removed comes back; once the last session's block of 15 minutes
#   ended (it stays here while it runs), a start and the same checks.
# Everything runs in its own network namespace, display (DISPLAY_NUMBER), HOME and XDG folders.
#
# Usage: bench/by_hand/token_outage_run.sh [build folder] [output folder]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=fault_run_common.sh
source "$here/fault_run_common.sh" /tmp/quarn-token-outage-run 60 "$@"
check_records seeded

# --- the second start, its clock ahead, every refresh failing
APP_CLOCK=${APP_CLOCK:-+2h}
use_app_clock
set_mode token500
start_backend
from=$(date +%s)
start_app
log "second start under faketime $APP_CLOCK (pid $app_pid)"
watch_owed
sleep 20
shot 03-second-start
log "before the change: $(owed)"
change_rule
log "rule changed (XTerm to Writing)"
sleep 3
shot 06-rule-changed
sleep "${FAIL_500:-90}"
log "after ${FAIL_500:-90} s of refreshes answered 500: $(owed)"
python3 "$here/fault_proxy.py" --summary "$proxy_log" --since "$from" | sed 's/^/    /' | tee -a "$out/run.log"
set_mode token429
sleep "${FAIL_429:-60}"
log "after ${FAIL_429:-60} s of refreshes answered 429: $(owed)"
python3 "$here/fault_proxy.py" --summary "$proxy_log" --since "$from" | sed 's/^/    /' | tee -a "$out/run.log"
shot 07-failing
recovered=$(date +%s)
set_mode pass
if wait_drained 900; then log "drained $drained_seconds s after the endpoint recovered"
else log "NOT drained 900 s after the endpoint recovered: $(owed)"; fi
shot 08-drained
sleep 5
log "the proxy, from the second start until now:"
python3 "$here/fault_proxy.py" --summary "$proxy_log" --since "$from" | sed 's/^/    /' | tee -a "$out/run.log"
log "the proxy, since the endpoint recovered:"
python3 "$here/fault_proxy.py" --summary "$proxy_log" --since "$recovered" | sed 's/^/    /' | tee -a "$out/run.log"
xterm_rule=$(count "$records" "SELECT c.display_name FROM TrackingRule r JOIN Category c
  ON c._local_id = r.category_Category_local_id WHERE r.app_name = 'XTerm' AND r.user_id = '$user'")
log "the account's rule for XTerm: ${xterm_rule:-none}"
check_records after-recovery
quit_app

# --- a third start, the same clock: what the change removed stays removed
start_and_check third-start
check_after_block after-block
log "done"
