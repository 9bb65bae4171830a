# shellcheck shell=bash
# What the by-hand runs behind the fault proxy share (token_outage_run.sh, offline_edits_run.sh), sourced
# once they set here, with the run's default output folder, its default days and the script's own
# arguments ([build folder] [output folder]): year_run_common.sh's set-up and helpers, the backend on a
# port of its own behind fault_proxy.py on the app's port, the app started under a moved clock
# (APP_CLOCK, faketime's offset, e.g. +2h) when asked, the checks of the records against the cloud. Once
# sourced, the desktop runs and the account is signed in with DAYS days seeded.

build=$(cd "${3:-$here/../../build}" && pwd)
out=${4:-$1}
export DAYS=${DAYS:-$2}
# shellcheck source=year_run_common.sh
source "$here/year_run_common.sh"

backend_port=54322
proxy_mode="$out/proxy.mode"
proxy_log="$out/proxy.log"
echo pass >"$proxy_mode"
set_mode() { echo "$1" >"$proxy_mode"; log "proxy: $1"; }

proxy_pid=
start_proxy() {
  python3 "$here/fault_proxy.py" --listen 54321 --to "$backend_port" --mode-file "$proxy_mode" \
    --log "$proxy_log" >>"$out/proxy.out" 2>&1 &
  proxy_pid=$!
  pids+=("$proxy_pid")
  for _ in $(seq 100); do curl -s -o /dev/null -m 1 http://127.0.0.1:54321/ && return 0; sleep 0.1; done
  log "the proxy did not start"; exit 1
}
stop_proxy() { stop_pid "$proxy_pid"; proxy_pid=; }

# The backend behind the proxy (the proxy is started with it when it is not running).
start_backend() {
  "$build/quarn_fake_cloud" --port "$backend_port" --data "$cloud" --user "$email:$password" \
    >>"$out/backend.log" 2>&1 &
  backend_pid=$!
  pids+=("$backend_pid")
  for _ in $(seq 1200); do
    curl -s -o /dev/null -m 1 "http://127.0.0.1:$backend_port/" && break
    sleep 0.1
  done
  [[ -n "$proxy_pid" ]] || start_proxy
}

# The app under faketime when APP_CLOCK is set (its offset, e.g. +2h).
use_app_clock() {
  app_launcher=()
  if [[ -n "${APP_CLOCK:-}" ]]; then app_launcher=(faketime -f "$APP_CLOCK"); fi
}

# The first start (signs in), then DAYS days recorded under cloud sync seeded into both files.
first_start_seeded() {
  first_start 01-first-start 02-signed-in
  log "seeding $days days"
  "$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --days "$days" >"$out/seed.log" 2>&1
  tail -n 3 "$out/seed.log" | tee -a "$out/run.log"
}

queue="$data/offline_queue.sqlite"
owed() { # "outbox N (handed H) queue Q"
  printf 'outbox %s (handed %s) queue %s' "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")" \
    "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox WHERE handed")" \
    "$(count "$queue" "SELECT COUNT(*) FROM HttpJobs")"
}
drained() {
  [[ "$(count "$records" "SELECT COUNT(*) FROM CloudOutbox")" == 0 &&
     "$(count "$queue" "SELECT COUNT(*) FROM HttpJobs")" == 0 ]]
}
wait_drained() { # until drained and still so 3 s later, at most $1 s; sets drained_seconds
  local start=$SECONDS
  while ((SECONDS - start < $1)); do
    if drained; then sleep 3; drained && { drained_seconds=$((SECONDS - start - 3)); return 0; }; fi
    sleep 1
  done
  drained_seconds=$((SECONDS - start))
  return 1
}
watch_owed() { # the outbox and the queue every second, in owed.log, until stopped
  ( while :; do printf '%(%H:%M:%S)T %s\n' -1 "$(owed)"; sleep 1; done ) >>"$out/owed.log" 2>&1 &
  watch_pid=$!
  pids+=("$watch_pid")
}

# The account's rows by table in the records and the cloud, their differences (quarn_seed_cloud_year
# --compare), and each day's totals against its sessions, read from consistent copies of both files.
check_records() { # $1: a name for the copies and the log
  local name=$1
  sqlite3 -readonly "$records" ".backup '$out/$name-records.sqlite'"
  sqlite3 -readonly "$cloud" ".backup '$out/$name-cloud.sqlite'"
  local status=0
  "$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --compare \
    >"$out/$name-compare.log" 2>&1 || status=$?
  log "$name: cloud against local (exit $status):"
  sed 's/^/    /' "$out/$name-compare.log" | tee -a "$out/run.log"
  python3 "$here/day_totals.py" --records "$out/$name-records.sqlite" --cloud "$out/$name-cloud.sqlite" \
    --user "$user" 2>&1 | sed 's/^/    /' | tee -a "$out/run.log"
  rm -f "$out/$name-records.sqlite" "$out/$name-cloud.sqlite"
}

# Starts the app, waits until drained, then the proxy's counts over that start and the records' checks,
# under the name $1 (screenshot, copies, log).
start_and_check() {
  local from
  from=$(date +%s)
  start_app
  log "start $1 (pid $app_pid)"
  sleep 20
  if wait_drained 900; then log "$1: drained"; else log "$1: NOT drained: $(owed)"; fi
  sleep 10
  shot "$1"
  log "the proxy over that start:"
  python3 "$here/fault_proxy.py" --summary "$proxy_log" --since "$from" | sed 's/^/    /' | tee -a "$out/run.log"
  check_records "$1"
}

# The block of 15 minutes (epoch-aligned, as the aggregates cut the day) that holds the last session
# stays here until it ends: the last check is made by a start after it ended. Quits the app, waits for
# that block's end (the clock's offset a whole number of blocks, as +2h), then start_and_check $1 and a
# quit.
check_after_block() {
  local end=$(( ($(date +%s) / 900 + 1) * 900 + 5 ))
  quit_app
  log "waiting for the running block's end ($(date -u -d "@$end" +%H:%M:%S))"
  while (( $(date +%s) < end )); do sleep 5; done
  start_and_check "$1"
  quit_app
}

start_desktop
first_start_seeded
