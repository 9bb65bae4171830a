#!/usr/bin/env bash
# A run of the real app by hand, repeatable: a year of history recorded under cloud sync, then a one-app
# rule change made on the Categories screen, measured from outside:
# - the time until the records' outbox (CloudOutbox) and the offline queue (HttpJobs) are both empty,
# - the write-ahead log's peak size (the records' -wal file, polled every 50 ms),
# - the window's longest stall (_NET_WM_PING round trips, one every 100 ms while none is out: see
#   ping_probe.cpp), over the whole run after the second start,
# - whether the cloud then equals the local records (quarn_seed_cloud_year --compare: counts, rows only
#   on one side, differing rows and a checksum per table).
# Everything runs in its own network namespace (the backend's port 54321 is fixed), with its own X
# display and window manager, HOME and XDG folders, session bus and keyring; only processes it started
# are ended, by pid. Screenshots and logs go to the output folder.
#
# Usage: bench/by_hand/year_cloud_run.sh [build folder] [output folder]
#   build folder: built with -DQUARN_BUILD_BENCH=ON, targets quarn quarn_fake_cloud quarn_seed_cloud_year
#   quarn_ping_probe quarn_screen_shot (default: build-bench beside this checkout). DAYS=365 sets the history's
#   length; PERF_START=1 records the window's thread with perf for the second start's first 40 s.
#   DISPLAY_NUMBER=n takes that X display (else the first free one from 140); BUSY=1 runs a busy loop on
#   every core from the second start to the end (the loops are ended by pid). SEED_KEEP=folder keeps the
#   signed-in, seeded home and backend file there; SEED_FROM=folder starts from such a copy instead of
#   signing in and seeding anew. HEAPTRACK=1 runs the second start under heaptrack and ends the app with
#   SIGKILL once the start settled: what heaptrack counts as leaked is what the app held then.
# Beside those, it reads from /proc what the app and the backend wrote (write_bytes) from the click until
# drained, against the pages that differ in their files (a page-by-page comparison of consistent copies
# taken before the click and once drained), and the app's resident memory: after the start settled, its
# peak over the run (VmHWM) and every second (rss.log).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-bench}" && pwd)
out=${2:-/tmp/quarn-year-cloud-run}

# shellcheck source=year_run_common.sh
source "$here/year_run_common.sh"
queue="$data/offline_queue.sqlite"
if [[ -n "${SEED_FROM:-}" ]]; then
  cp -a "$SEED_FROM/home/." "$out/home/"
  cp "$SEED_FROM"/cloud.sqlite* "$out/"
fi
start_desktop

if [[ -n "${SEED_FROM:-}" ]]; then
  user=$(count "$cloud" "SELECT id FROM users WHERE email = '$email'")
  log "account $email: $user, seeded in $SEED_FROM"
else
# --- the first start (signs in), then the year
first_start 01-first-start 02-signed-in

# --- the year, recorded under cloud sync
log "seeding $days days"
"$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --days "$days" 2>&1 |
  tee "$out/seed.log"
"$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --compare 2>&1 |
  tee "$out/compare-seeded.log" || true
if [[ -n "${SEED_KEEP:-}" ]]; then
  rm -rf "$SEED_KEEP"
  mkdir -p "$SEED_KEEP"
  cp -a "$out/home" "$SEED_KEEP/"
  cp "$out"/cloud.sqlite* "$SEED_KEEP/"
fi
fi
records_bytes=$(stat -c %s "$records")
log "records file $((records_bytes / 1048576)) MiB"

# --- the second start, watched
now() { date +%s.%N | cut -c1-14; }
if [[ "${BUSY:-}" == 1 ]]; then
  for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    pids+=($!)
  done
  log "a busy loop on each of $(nproc) cores"
fi
started=$(now)
if [[ "${HEAPTRACK:-}" == 1 ]]; then heaptrack_app=1; fi
start_backend
start_app
"$build/bench/quarn_ping_probe" "$window" >"$out/ping.log" 2>&1 &
ping_pid=$!
pids+=("$ping_pid")
if [[ "${PERF_START:-}" == 1 ]]; then
  # What the window's thread does in the start's first 40 s (perf report -i start.perf).
  perf record -q -F 499 --call-graph dwarf,32768 -t "$app_pid" -o "$out/start.perf" -- sleep 40 \
    >"$out/perf.log" 2>&1 &
  pids+=($!)
fi
( # the log's size at each change: "<epoch seconds> <bytes>"
  last=-1
  while :; do
    size=$(stat -c %s "$records-wal" 2>/dev/null || echo 0)
    ((size != last)) && { echo "$(now) $size"; last=$size; }
    sleep 0.05
  done
) >"$out/wal.log" &
wal_pid=$!
pids+=("$wal_pid")
( # the app's resident memory, every second: "<epoch seconds> <kB>"
  while :; do
    echo "$(now) $(awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null || echo 0)"
    sleep 1
  done
) >"$out/rss.log" &
rss_pid=$!
pids+=("$rss_pid")
( # the outbox, what of it is on its way, the queue, the days due: "<epoch seconds> ..." every second
  while :; do
    printf '%s outbox %s handed %s queue %s due %s\n' "$(now)" \
      "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")" \
      "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox WHERE handed")" \
      "$(count "$queue" "SELECT COUNT(*) FROM HttpJobs")" \
      "$(count "$records" "SELECT COUNT(*) FROM DueDay")"
    sleep 1
  done
) >"$out/drain.log" 2>&1 &
drain_pid=$!
pids+=("$drain_pid")

# Both the outbox and the queue read 0.
drained() {
  [[ "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")" == 0 &&
     "$(count "$queue" "SELECT COUNT(*) FROM HttpJobs")" == 0 ]]
}
wait_drained() { # until drained, and still drained 3 s later, at most $1 s; the epoch time it was seen
  local start=$SECONDS limit=$1 at
  while ((SECONDS - start < limit)); do
    if drained; then
      at=$(now)
      sleep 3
      drained && { drained_at=$at; return 0; }
    fi
    sleep 0.5
  done
  drained_at=$(now)
  return 1
}
# The largest value of column 2 in "<epoch> <value>" lines between two epoch times.
peak_between() { awk -v a="$2" -v b="$3" '$1 >= a && $1 <= b && $2 > m { m = $2 } END { print m + 0 }' "$1"; }
# The same for a size logged at each change: the size in force when the span began counts too.
size_peak_between() {
  awk -v a="$2" -v b="$3" '$1 < a { last = $2 } $1 >= a && $1 <= b && $2 > m { m = $2 }
    END { if (last > m) m = last; print m + 0 }' "$1"
}
mib() { echo $(( $1 / 1048576 )); }

sleep 5
shot 03-second-start
# The start's own work first (the pulls, the fill of what the cloud holds): settled once drained and
# nothing was written to the records' log for 10 s, as BM_YearRuleChangeUntilTheCloudHasIt settles.
start_ok=drained
settle_from=$SECONDS
while :; do
  if ! wait_drained 1800; then start_ok="NOT drained within 1800 s"; break; fi
  quiet=$(( $(date +%s) - $(stat -c %Y "$records-wal" 2>/dev/null || echo 0) ))
  ((quiet >= 10)) && break
  # A log that some periodic write keeps touching: settled after two minutes of it, said so.
  ((SECONDS - settle_from > 120)) && { start_ok="drained, the log still written"; break; }
  sleep $((10 - quiet))
done
start_settled=$drained_at
rss_after_start=$(awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status")
hwm_after_start=$(awk '/^VmHWM/ { print $2 }' "/proc/$app_pid/status")
log "after the start: $start_ok ($(awk -v a="$started" -v b="$start_settled" 'BEGIN { printf "%.0f", b - a }') s after the start)"
log "resident after the start: $((rss_after_start / 1024)) MB, peak $((hwm_after_start / 1024)) MB"
grep -E '^(Rss|Anonymous|Private)' "/proc/$app_pid/smaps_rollup" >"$out/smaps_after_start.txt" || true
if [[ "${HEAPTRACK:-}" == 1 ]]; then
  kill -KILL "$app_pid"
  wait "$heaptrack_pid" 2>/dev/null || true
  log "heaptrack: $(ls "$out"/heaptrack*)"
  exit 0
fi
shot 04-start-settled

# --- the rule change on the Categories screen
# The cloud's rows as they stand before it: what the change alters there is counted against them.
sqlite3 -readonly "$cloud" ".backup '$out/cloud-before-change.sqlite'"
sqlite3 -readonly "$records" ".backup '$out/records-before-change.sqlite'"
written() { awk '/^write_bytes/ { print $2 }' "/proc/$1/io"; }
app_written_before=$(written "$app_pid")
backend_written_before=$(written "$backend_pid")
change_rule
changed=$(now)
log "rule changed (XTerm to Writing)"
sleep 2
shot 06-rule-changed
# The change first has to be written: wait until something is owed (or a minute passed), then the drain.
for _ in $(seq 120); do
  o=$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")
  [[ -n "$o" && "$o" != 0 ]] && break
  sleep 0.5
done
change_ok=drained
wait_drained 5400 || change_ok="NOT drained within 5400 s"
change_drained=$drained_at
app_written=$(( $(written "$app_pid") - app_written_before ))
backend_written=$(( $(written "$backend_pid") - backend_written_before ))
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$app_pid/status")
rss_drained=$(awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status")
sqlite3 -readonly "$records" ".backup '$out/records-after-change.sqlite'"
sqlite3 -readonly "$cloud" ".backup '$out/cloud-after-change.sqlite'"
# Pages (of the file's own size) that differ between two copies; a page only one has counts.
differing_pages() {
  python3 - "$1" "$2" <<'PY'
import sys
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
size = int.from_bytes(a[16:18], 'big')
size = 65536 if size == 1 else size
n = max(len(a), len(b)) // size
print(sum(1 for i in range(n) if a[i * size:(i + 1) * size] != b[i * size:(i + 1) * size]), size)
PY
}
read -r records_changed page_size < <(differing_pages "$out/records-before-change.sqlite" "$out/records-after-change.sqlite")
read -r cloud_changed cloud_page_size < <(differing_pages "$out/cloud-before-change.sqlite" "$out/cloud-after-change.sqlite")
rm -f "$out/records-before-change.sqlite" "$out/records-after-change.sqlite" "$out/cloud-after-change.sqlite"
change_seconds=$(awk -v a="$changed" -v b="$change_drained" 'BEGIN { printf "%.0f", b - a }')
log "after the rule change: $change_ok, $change_seconds s after the click"
shot 07-drained
xterm_rule=$(count "$records" "SELECT c.display_name FROM TrackingRule r JOIN Category c
  ON c._local_id = r.category_Category_local_id WHERE r.app_name = 'XTerm' AND r.user_id = '$user'")
log "the account's rule for XTerm now: ${xterm_rule:-none}"
stop_pid "$ping_pid" INT
wait "$ping_pid" 2>/dev/null || true
stop_pid "$wal_pid"
stop_pid "$rss_pid"
stop_pid "$drain_pid"

# --- the cloud against the local records
compare_status=0
"$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --compare >"$out/compare-after.log" 2>&1 ||
  compare_status=$?
cat "$out/compare-after.log"
# The account's cloud rows the change added or altered, and those it removed, by table.
cloud_changes=$(sqlite3 -readonly "$cloud" "ATTACH '$out/cloud-before-change.sqlite' AS b;
  WITH now AS (SELECT table_name t, json_extract(body, '\$.id') id, body FROM main.table_rows
               WHERE json_extract(body, '\$.user_id') = '$user'),
       was AS (SELECT table_name t, json_extract(body, '\$.id') id, body FROM b.table_rows
               WHERE json_extract(body, '\$.user_id') = '$user')
  SELECT t || ': ' || SUM(k = 'w') || ' added or altered, ' || SUM(k = 'r') || ' removed' FROM (
    SELECT t, 'w' k FROM (SELECT * FROM now EXCEPT SELECT * FROM was)
    UNION ALL SELECT t, 'r' FROM was WHERE NOT EXISTS (SELECT 1 FROM now WHERE now.t = was.t AND now.id IS was.id))
  GROUP BY t;" 2>&1 | paste -sd ';' -)
heavy_sessions=$(count "$records" "SELECT COUNT(*) FROM AppSession WHERE app_name = 'XTerm'")
sessions=$(count "$records" "SELECT COUNT(*) FROM AppSession")
shot 08-before-quit
quit_app
stop_pid "$backend_pid"

printf 'started %s\nstart_settled %s\nchanged %s\nchange_drained %s\n' "$started" "$start_settled" "$changed" \
  "$change_drained" >"$out/phases.txt"
outbox_peak=$(awk -v a="$changed" '$1 >= a && $3 > m { m = $3 } END { print m + 0 }' "$out/drain.log")
queue_peak=$(awk -v a="$changed" '$1 >= a && $7 > m { m = $7 } END { print m + 0 }' "$out/drain.log")
{
  echo "records file before the second start: $(mib "$records_bytes") MiB; sessions $sessions (XTerm $heavy_sessions)"
  echo "second start: $start_ok; log peak $(mib "$(size_peak_between "$out/wal.log" "$started" "$start_settled")") MiB;" \
       "longest ping $(peak_between "$out/ping.log" "$started" "$start_settled") ms"
  echo "rule change (XTerm's rule now: ${xterm_rule:-none}): $change_ok $change_seconds s after the click; outbox peak $outbox_peak, queue peak $queue_peak"
  echo "rule change, the cloud's rows: $cloud_changes"
  echo "rule change: log peak $(mib "$(size_peak_between "$out/wal.log" "$changed" "$change_drained")") MiB;" \
       "longest ping $(peak_between "$out/ping.log" "$changed" "$change_drained") ms"
  echo "pings over the whole second start: $(tail -n 1 "$out/ping.log")"
  awk -v w="$app_written" -v p="$records_changed" -v s="$page_size" -v bw="$backend_written" \
      -v bp="$cloud_changed" -v bs="$cloud_page_size" 'BEGIN {
    printf "rule change, the app: wrote %.0f MB for %d changed pages (%.1f MB): %.2fx\n", w / 1048576, p, p * s / 1048576, p ? w / (p * s) : 0
    printf "rule change, the backend: wrote %.0f MB for %d changed pages (%.1f MB): %.2fx\n", bw / 1048576, bp, bp * bs / 1048576, bp ? bw / (bp * bs) : 0 }'
  echo "resident: $((rss_after_start / 1024)) MB after the start settled (peak so far $((hwm_after_start / 1024)) MB);" \
       "$((rss_drained / 1024)) MB once the change drained; peak $((hwm / 1024)) MB"
  echo "cloud against local (exit $compare_status): $(tail -n 1 "$out/compare-after.log")"
} | tee "$out/summary.txt"
