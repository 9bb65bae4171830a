#!/usr/bin/env bash
# By-hand runs of the real app that check a rule change made on the Categories screen's Apps tab is
# carried out here to its end, whatever the cloud answers and whenever the app is quit. A history
# recorded under cloud sync (quarn_seed_cloud_year), the backend behind write_refusing_proxy.py.
#
#   refused: every write to the cloud's tables answered 500; XTerm -> Writing; the walk awaited; a quit
#     and a start (still refused); then writes pass again and the outbox drains. After each step: XTerm's
#     sessions per category and the days whose totals differ from their sessions.
#   joined: XTerm -> Learning; once the walk is past its 90th day, "App 16" -> Learning (the year's
#     second app); a normal quit once it is past day 180; a start and the run's end awaited: every
#     session of both apps per category, the days whose totals differ from their sessions.
#
# Usage: bench/by_hand/rule_change_carried_out.sh refused|joined [build folder] [output folder]
#   build folder: targets quarn quarn_fake_cloud quarn_seed_cloud_year quarn_ping_probe quarn_screen_shot
#   (default: build-bench beside this checkout). DAYS sets the history's length (refused: 60, joined: 365),
#   DISPLAY_NUMBER the X display. Everything runs in a network namespace of its own (year_run_common.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ "${QUARN_BY_HAND_NAMESPACE:-}" != 1 ]]; then
  scenario=${1:?refused or joined}
  build=$(cd "${2:-$here/../../build-bench}" && pwd)
  out=${3:-/tmp/quarn-rule-change-$scenario}
  # year_run_common.sh runs "$0" "$build" "$out" again in the namespace: the scenario rides along.
  export RULE_CHANGE_SCENARIO=$scenario
else
  scenario=$RULE_CHANGE_SCENARIO
  build=$1
  out=$2
fi
case "$scenario" in
  refused) export DAYS=${DAYS:-60} ;;
  joined) export DAYS=${DAYS:-365} ;;
  *) echo "refused or joined" >&2; exit 2 ;;
esac
set -- "$scenario"
# shellcheck source=year_run_common.sh
source "$here/year_run_common.sh"
queue="$data/offline_queue.sqlite"

# The backend on 54322, the proxy on the app's 54321; the proxy's mode file says what writes get.
mode_file="$out/proxy_mode"
echo pass >"$mode_file"
start_backend() {
  "$build/quarn_fake_cloud" --port 54322 --data "$cloud" --user "$email:$password" >>"$out/backend.log" 2>&1 &
  backend_pid=$!
  pids+=("$backend_pid")
  # A year of rows takes a while to load.
  for _ in $(seq 1200); do curl -s -o /dev/null -m 1 http://localhost:54322/ && break; sleep 0.1; done
  python3 "$here/write_refusing_proxy.py" --listen 54321 --to 54322 --mode-file "$mode_file" \
    --log "$out/proxy.log" >>"$out/proxy-stderr.log" 2>&1 &
  proxy_pid=$!
  pids+=("$proxy_pid")
  for _ in $(seq 1200); do curl -s -o /dev/null -m 1 http://localhost:54321/ && return 0; sleep 0.1; done
  log "the backend did not start"; cat "$out/backend.log"; exit 1
}
stop_backend() {
  stop_pid "$proxy_pid"
  stop_pid "$backend_pid"
}

# Opens an app's category menu on the Apps tab: Categories on the rail (unless $3 says the screen shows
# already), the tab's search, the only row's drop-down; the menu's screenshot is $2-menu.
open_menu() {
  local app=$1 tag=$2 shown=${3:-}
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  if [[ -z "$shown" ]]; then
    click 26 177
    sleep 3
  fi
  click 600 197
  xdotool key ctrl+a BackSpace
  xdotool type --delay 30 "$app"
  sleep 1
  click 1250 275
  sleep 1
  shot "$tag-menu"
}
# Chooses a category in the open menu, its row found by its colour dot left in the menu below the
# drop-down (the menu's order is the records' order of the categories).
choose() {
  local category=$1 tag=$2 color y
  color=$(count "$records" "SELECT color_hex FROM Category WHERE display_name = '$category' LIMIT 1")
  y=$(convert "$out/shots/$tag-menu.png" -crop 40x560+1100+318 +repage ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
head = data.split(b"\n", 3)  # "P6", "w h", "255", the pixels
w, h = map(int, head[1].split())
rest = head[3]
want = bytes.fromhex(sys.argv[1].lstrip("#"))
best = min((sum(abs(rest[(y * w + x) * 3 + k] - want[k]) for k in range(3)), y)
           for y in range(h) for x in range(w))
print(best[1] + 318 if best[0] < 24 else "")' "$color")
  [[ -n "$y" ]] || { log "no row of $category in the menu"; xdotool key Escape; return 1; }
  xdotool mousemove 1170 "$y" click 1
  log "chose $category"
}
map_app() { open_menu "$1" "$3" && choose "$2" "$3"; }

# "<category>: <count>" of an app's sessions, one line.
app_categories() {
  count "$records" "SELECT COALESCE(c.display_name, '(none)') || ': ' || COUNT(*) FROM AppSession s
    LEFT JOIN Category c ON c._local_id = s.category_Category_local_id
    WHERE s.app_name = '$1' AND s.user_id = '$user' GROUP BY c.display_name ORDER BY 1" | paste -sd ';' -
}
# The days whose sessions' seconds differ from their aggregates' (the local dates of the stored times):
# "<day> <sessions> <aggregates>" each, in $1 (a records or backend-exported file).
differing_days() {
  count "$records" "WITH s AS (SELECT substr(start_time, 1, 10) d, SUM(duration_seconds) n FROM AppSession
      WHERE user_id = '$user' AND end_time IS NOT NULL GROUP BY d),
    a AS (SELECT substr(hour, 1, 10) d, SUM(duration_seconds) n FROM HourlyCategoryAggregate
      WHERE user_id = '$user' GROUP BY d)
    SELECT COALESCE(s.d, a.d) || ' ' || COALESCE(s.n, 0) || ' ' || COALESCE(a.n, 0)
    FROM s FULL OUTER JOIN a ON a.d = s.d WHERE COALESCE(s.n, 0) != COALESCE(a.n, 0) ORDER BY 1"
}
# Days of the history, and how far the walk stands: "<next start's day number> of <days>", 0 at the start.
walk_day() {
  local next
  next=$(count "$records" "SELECT 'at ' || COALESCE(next_start, '') FROM RecalculationProgress WHERE user_id = '$user'")
  [[ -z "$next" ]] && { echo none; return; }
  next=${next#at }
  [[ -z "$next" ]] && { echo 0; return; } # at the beginning
  count "$records" "SELECT CAST(julianday(substr('$next', 1, 10)) - julianday(substr(MIN(start_time), 1, 10))
    AS INTEGER) FROM AppSession WHERE user_id = '$user'"
}
walk_done() {
  [[ "$(count "$records" "SELECT COUNT(*) FROM RecalculationProgress")" == 0 &&
     "$(count "$records" "SELECT COUNT(*) FROM DueDay")" == 0 ]]
}
# Until the walk is done (and still 3 s later), at most $1 s; sets walked (seconds).
wait_walk_done() {
  local start=$SECONDS
  while ((SECONDS - start < $1)); do
    if walk_done; then sleep 3; walk_done && { walked=$((SECONDS - start - 3)); return 0; }; fi
    sleep 0.5
  done
  walked=$((SECONDS - start))
  return 1
}
report() { # the state after a step: each app's categories, the differing days
  local app
  for app in "${apps[@]}"; do log "$1: $app sessions $(app_categories "$app")"; done
  local days
  days=$(differing_days)
  log "$1: days whose totals differ from their sessions: $(if [[ -z "$days" ]]; then echo none; else echo "$days" | wc -l; fi)"
  [[ -n "$days" ]] && echo "$days" | head -20 | sed "s/^/  $1: /" | tee -a "$out/run.log"
  log "$1: outbox $(count "$records" "SELECT COUNT(*) FROM CloudOutbox"), queue $(count "$queue" "SELECT COUNT(*) FROM HttpJobs"), progress $(walk_day), due days $(count "$records" "SELECT COUNT(*) FROM DueDay")"
  return 0
}
compare_cloud() {
  "$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --compare \
    >"$out/compare-$1.log" 2>&1 || true
  log "$1: cloud against local: $(tail -n 1 "$out/compare-$1.log")"
}

start_desktop
first_start 01-first-start 02-signed-in
stop_pid "$proxy_pid"
log "seeding $DAYS days"
"$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --days "$DAYS" 2>&1 |
  tee "$out/seed.log"

if [[ "$scenario" == refused ]]; then
  apps=(XTerm)
  report seeded
  echo 500 >"$mode_file"
  start_backend
  start_app
  sleep 15
  shot 03-started
  report started
  changed=$SECONDS
  map_app XTerm Writing 04-xterm-writing
  sleep 2
  shot 05-changed
  wait_walk_done 1800 || log "the walk did not end within 1800 s"
  log "walk ended $walked s after the click (writes refused)"
  shot 06-walked
  report "refused, walked"
  log "refused writes answered: $(grep -c refused "$out/proxy.log" || true)"
  grep -E 'Mapping failed|ERROR|WARN' "$out/app.log" | tail -n 20 | sed 's/^/  app: /' | tee -a "$out/run.log" || true
  quit_app
  start_app
  sleep 15
  wait_walk_done 600 || log "the walk did not end within 600 s after the restart"
  shot 07-restarted
  report "restarted, refused"
  echo pass >"$mode_file"
  log "writes pass again"
  for _ in $(seq 1800); do
    [[ "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")" == 0 &&
       "$(count "$queue" "SELECT COUNT(*) FROM HttpJobs")" == 0 ]] && break
    sleep 1
  done
  sleep 5
  report "writes passed"
  quit_app
  stop_backend
  compare_cloud final
else
  apps=(XTerm "App 16")
  report seeded
  start_backend
  start_app
  sleep 15
  report started
  map_app XTerm Learning 04-xterm-learning
  first=$SECONDS
  # The second app's menu opened while the walk goes on; chosen once the walk is past its 90th day.
  open_menu "App 16" 05-app16-learning shown
  seen=()
  for _ in $(seq 36000); do
    d=$(walk_day); seen+=("$d"); [[ "$d" =~ ^[0-9]+$ ]] && ((d > 90)) && break; sleep 0.1
  done
  log "the walk at day $(walk_day) ($((SECONDS - first)) s after the first change); days seen: $(printf '%s\n' "${seen[@]}" | uniq | paste -sd ' ' -)"
  at_change=$(walk_day)
  choose Learning 05-app16-learning
  # The joined change starts the walk again from the beginning: the quit once that walk is past day 180.
  seen=()
  restarted=0
  for _ in $(seq 36000); do
    d=$(walk_day); seen+=("$d")
    if [[ "$d" =~ ^[0-9]+$ ]]; then
      ((d < at_change)) && restarted=1
      ((restarted && d > 180)) && break
    fi
    sleep 0.1
  done
  log "days seen after the second change: $(printf '%s\n' "${seen[@]}" | uniq | paste -sd ' ' -)"
  log "the walk at day $(walk_day) ($((SECONDS - first)) s after the first change): quitting"
  shot 06-before-quit
  quit_app
  log "quit; the record left: day $(walk_day), due days $(count "$records" "SELECT COUNT(*) FROM DueDay")"
  report "after the quit"
  start_app
  wait_walk_done 3600 || log "the walk did not end within 3600 s after the start"
  log "walk ended $walked s after the start"
  shot 07-walked
  report "after the start"
  # The cloud's copy: the outbox and the queue drained (at most 15 min), then the quit.
  drain_from=$SECONDS
  for _ in $(seq 900); do
    [[ "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")" == 0 &&
       "$(count "$queue" "SELECT COUNT(*) FROM HttpJobs")" == 0 ]] && break
    sleep 1
  done
  log "drained $((SECONDS - drain_from)) s after the walk's end"
  report "drained"
  quit_app
  stop_backend
  compare_cloud final
fi
log "done"
