#!/usr/bin/env bash
# A run of the real app by hand: a year recorded under cloud sync, then a start measured from outside:
# - the window's longest stall during the start (_NET_WM_PING round trips, ping_probe.cpp), with
#   BUSY=1 beside a busy loop per core (at the lowest priority, so what stalls the window is its own work),
# - the resident memory after the start,
# - after every section was opened once and the window came back to the dashboard, the CPU time the app
#   spends idling there (utime + stime of /proc/PID/stat over IDLE_SECONDS, default 60).
# The set-up (namespace, display, window manager, bus and keyring, the sign-in) is year_run_common.sh's,
# the seeding the one of year_cloud_run.sh; only processes it started are ended, by pid.
#
# Usage: bench/by_hand/year_idle_run.sh [build folder] [output folder]
#   build folder: built with -DQUARN_BUILD_BENCH=ON, targets quarn quarn_fake_cloud quarn_seed_cloud_year
#   quarn_ping_probe quarn_screen_shot. DAYS=365 sets the history's length; DISPLAY_NUMBER the X display
#   (default: the first free one from 140); SETTLE_SECONDS (default 15) the wait on the dashboard before
#   the idle CPU is read; PERF_IDLE=1 records every thread of the app with perf meanwhile (idle.perf);
#   SEED_FROM=folder starts from a signed-in, seeded home and backend file kept by year_cloud_run.sh's
#   SEED_KEEP instead of signing in and seeding anew.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
out=${2:-/tmp/quarn-year-idle-run}
idle_seconds=${IDLE_SECONDS:-60}
settle_seconds=${SETTLE_SECONDS:-15}

# shellcheck source=year_run_common.sh
source "$here/year_run_common.sh"
if [[ -n "${SEED_FROM:-}" ]]; then
  cp -a "$SEED_FROM/home/." "$out/home/"
  cp "$SEED_FROM"/cloud.sqlite* "$out/"
fi
start_desktop

# utime + stime of a process, in clock ticks
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_mib() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$1/status"; }
peak_mib() { awk '/^VmHWM/ { print int($2 / 1024) }' "/proc/$1/status"; }

if [[ -z "${SEED_FROM:-}" ]]; then
  first_start "" 01-signed-in
  log "seeding $days days"
  "$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --days "$days" >"$out/seed.log" 2>&1
fi

# --- the second start, watched
start_backend
busy=()
if [[ "${BUSY:-}" == 1 ]]; then
  for _ in $(seq "$(nproc)"); do nice -n 19 sh -c 'while :; do :; done' & busy+=($!); pids+=($!); done
  log "busy loops: ${busy[*]}"
fi
start_app
"$build/bench/quarn_ping_probe" "$window" >"$out/ping-start.log" 2>&1 &
ping_pid=$!
pids+=("$ping_pid")
sleep 40
stop_pid "$ping_pid" INT
for pid in "${busy[@]}"; do stop_pid "$pid"; done
log "start: $(tail -n 1 "$out/ping-start.log"); RSS $(rss_mib "$app_pid") MiB, peak $(peak_mib "$app_pid") MiB"
shot 02-started

# --- every section once (the rail's items, top to bottom, then the two at its foot), then the dashboard
rail=(${RAIL:-26,89 26,133 26,177 26,221 26,810 26,854})
for item in "${rail[@]}"; do
  click "${item%,*}" "${item#*,}"
  sleep 4
  shot "03-section-${item#*,}"
done
click 26 45
sleep "$settle_seconds"
shot 04-dashboard
log "after every section: RSS $(rss_mib "$app_pid") MiB, peak $(peak_mib "$app_pid") MiB"

ticks_per_second=$(getconf CLK_TCK)
if [[ "${PERF_IDLE:-}" == 1 ]]; then
  # What the app does meanwhile, every thread (perf report -i idle.perf --sort comm,sym).
  perf record -q -F 199 -g -p "$app_pid" -o "$out/idle.perf" -- sleep "$idle_seconds" >"$out/perf.log" 2>&1 &
  pids+=($!)
fi
from=$(cpu_ticks "$app_pid")
sleep "$idle_seconds"
to=$(cpu_ticks "$app_pid")
idle=$(awk -v t=$((to - from)) -v hz="$ticks_per_second" -v s="$idle_seconds" \
  'BEGIN { printf "%.3f", 100 * t / hz / s }')
log "idle on the dashboard: $((to - from)) ticks in $idle_seconds s = $idle % of a core; RSS $(rss_mib "$app_pid") MiB"
shot 05-idle
quit_app
