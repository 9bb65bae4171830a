#!/usr/bin/env bash
# A run of the real app by hand under cloud sync: changes made offline, then the network back, a quit
# soon after and a start.
# - the first start signs in; DAYS (default 30) days recorded under cloud sync are seeded;
# - the second start: two tasks added on the Calendar while online, until drained; then the proxy is
#   stopped (every connection refused, as with no network); XTerm moves from Coding to Writing on the
#   Categories screen's Apps tab; a task is renamed, another completed and a third added; the proxy comes back; the app is
#   quit QUIT_AFTER s (default 10) after that, before the queue could drain;
# - a third start until drained: the cloud is compared with the records table by table and each day's
#   totals with its sessions (day_totals.py); again by a start once the last session's block of 15
#   minutes ended (it stays here while it runs).
# Everything runs in its own network namespace, display (DISPLAY_NUMBER), HOME and XDG folders.
#
# Usage: bench/by_hand/offline_edits_run.sh [build folder] [output folder]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=fault_run_common.sh
source "$here/fault_run_common.sh" /tmp/quarn-offline-edits-run 30 "$@"

# The Calendar (the rail's third item); its "Add a task..." field; the backlog's rows from the top (a row
# is about 37 px high; the seeded tasks come first, the added ones last); the details panel's title field
# and its "Mark Complete" button.
open_calendar() { xdotool windowactivate --sync "$window" 2>/dev/null || true; click 26 150; sleep 3; }
add_task() { click 190 75; sleep 0.5; xdotool type --delay 20 "$1"; xdotool key Return; sleep 2; }
select_task() { click 200 $((127 + 37 * ($1 - 1))); sleep 1.5; }
rename_task() { # the backlog's row $1 gets the title $2
  select_task "$1"
  click 1253 57; sleep 0.5
  xdotool key ctrl+a; xdotool type --delay 20 "$2"; xdotool key Return; sleep 2
}
complete_task() { select_task "$1"; click 1253 372; sleep 2; }

tasks() { # the tasks added or changed here (the seeded ones are "Task N of <day>"), and how many there are
  count "$records" "SELECT (SELECT COUNT(*) FROM Task WHERE user_id = '$user') || ' tasks; today: ' ||
    IFNULL(GROUP_CONCAT(title || ' [' || status || ']', ', '), 'none') FROM (SELECT title, status FROM Task
    WHERE user_id = '$user' AND (title NOT LIKE 'Task % of %' OR updated_at >= date('now')
    OR completed_at >= date('now')) ORDER BY title)"
}

# --- the second start: tasks added online, then changes offline
start_backend
start_app
log "second start (pid $app_pid)"
watch_owed
sleep 15
open_calendar
add_task "Draft the quarterly plan"
add_task "Call the printer"
sleep 3
shot 03-tasks-added
if wait_drained 300; then log "online: drained; tasks: $(tasks)"; else log "online: NOT drained: $(owed)"; fi

stop_proxy
log "offline: the proxy is stopped"
change_rule
log "rule changed (XTerm to Writing)"
sleep 5
open_calendar
rename_task 1 "Draft the yearly plan"
complete_task 2
add_task "Book the venue"
sleep 5
shot 07-offline-edits
sleep 20
log "offline, 20 s after the edits: $(owed); tasks: $(tasks)"
check_records offline

start_proxy
log "online: the proxy is back"
sleep "${QUIT_AFTER:-10}"
log "quitting ${QUIT_AFTER:-10} s after the network came back: $(owed)"
quit_app
log "after the quit: $(owed)"

start_and_check third-start
log "tasks: $(tasks)"
check_after_block after-block
log "done"
