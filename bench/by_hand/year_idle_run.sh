#!/usr/bin/env bash
# A run of the real app by hand: a year recorded under cloud sync, then a start measured from outside:
# - the window's longest stall during the start (_NET_WM_PING round trips, ping_probe.cpp), with
#   BUSY=1 beside a busy loop per core (at the lowest priority, so what stalls the window is its own work),
# - the resident memory after the start,
# - after every section was opened once and the window came back to the dashboard, the CPU time the app
#   spends idling there (utime + stime of /proc/PID/stat over IDLE_SECONDS, default 60).
# The set-up (namespace, display, window manager, bus and keyring, the sign-in, the seeding) is the one of
# year_cloud_run.sh; only processes it started are ended, by pid.
#
# Usage: bench/by_hand/year_idle_run.sh [build folder] [output folder]
#   build folder: built with -DQUARN_BUILD_BENCH=ON, targets quarn quarn_fake_cloud quarn_seed_cloud_year
#   quarn_ping_probe quarn_screen_shot. DAYS=365 sets the history's length; DISPLAY_NUMBER the X display
#   (default: the first free one from 140); SETTLE_SECONDS (default 15) the wait on the dashboard before
#   the idle CPU is read; PERF_IDLE=1 records every thread of the app with perf meanwhile (idle.perf).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-/tmp/quarn-year-idle-run}
days=${DAYS:-365}
idle_seconds=${IDLE_SECONDS:-60}
settle_seconds=${SETTLE_SECONDS:-15}

if [[ "${QUARN_BY_HAND_NAMESPACE:-}" != 1 ]]; then
  for program in quarn quarn_fake_cloud; do
    [[ -x "$build/$program" ]] || { echo "missing $build/$program" >&2; exit 2; }
  done
  for program in quarn_seed_cloud_year quarn_ping_probe quarn_screen_shot; do
    [[ -x "$build/bench/$program" ]] || { echo "missing $build/bench/$program" >&2; exit 2; }
  done
  rm -rf "$out"
  mkdir -p "$out"
  exec unshare -n env QUARN_BY_HAND_NAMESPACE=1 bash "$0" "$build" "$out"
fi

ip link set lo up
cd "$out"
mkdir -p home/.local/share home/.config home/.cache run shots
chmod 700 run
export HOME="$out/home" XDG_DATA_HOME="$out/home/.local/share" XDG_CONFIG_HOME="$out/home/.config"
export XDG_CACHE_HOME="$out/home/.cache" XDG_RUNTIME_DIR="$out/run"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
data="$XDG_DATA_HOME/io.quarn/Quarn"
records="$data/quarn_repository.sqlite"
cloud="$out/cloud.sqlite"
email=year@example.com
password=Year-cloud-1
pids=()

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" | tee -a "$out/run.log"; }
stop_pid() {
  local pid=$1 signal=${2:-TERM}
  kill -"$signal" "$pid" 2>/dev/null || return 0
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_pid "${pids[i]}"; done
}
trap cleanup EXIT

display=${DISPLAY_NUMBER:-}
if [[ -z "$display" ]]; then
  for n in $(seq 140 199); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=$n; break; }
  done
fi
[[ -n "$display" ]] || { echo "no free display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
pids+=("${bus##*$'\n'}")
printf 'by-hand' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
gnome-keyring-daemon --start --components=secrets >/dev/null
keyring=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}' || true)
[[ "$keyring" =~ ^[0-9]+$ ]] && pids+=("$keyring")
log "display :$display"

shot() { "$build/bench/quarn_screen_shot" "$out/shots/$1.png" 2>/dev/null || log "screenshot $1 failed"; }

backend_pid=
start_backend() {
  "$build/quarn_fake_cloud" --data "$cloud" --user "$email:$password" >>"$out/backend.log" 2>&1 &
  backend_pid=$!
  pids+=("$backend_pid")
  for _ in $(seq 100); do curl -s -o /dev/null -m 1 http://localhost:54321/ && return 0; sleep 0.1; done
  log "the backend did not start"; exit 1
}
app_pid=
window=
start_app() {
  "$build/quarn" >>"$out/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quarn$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$app_pid" 2>/dev/null || { log "the app ended at its start"; exit 1; }
    sleep 0.1
  done
  [[ -n "$window" ]] || { log "no window"; exit 1; }
  xdotool windowsize "$window" 1400 900 windowmove "$window" 0 0 windowactivate --sync "$window" 2>/dev/null || true
}
quit_app() { stop_pid "$app_pid" TERM; wait "$app_pid" 2>/dev/null || true; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
count() { sqlite3 -readonly "file:$1?mode=ro" ".timeout 200" "$2" 2>/dev/null || true; }
# utime + stime of a process, in clock ticks
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_mib() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$1/status"; }

mkdir -p "$data"
cat >"$data/shared_preferences.json" <<'EOF'
{"has_completed_onboarding": true, "has_completed_tour": true, "has_completed_tour_categories": true,
 "has_completed_tour_calendar": true, "has_completed_tour_integrations": true,
 "has_completed_tour_preferences": true, "has_completed_tour_reports": true,
 "data_storage_preference": "cloud_sync"}
EOF
start_backend
user=$(count "$cloud" "SELECT id FROM users WHERE email = '$email'")
start_app
sleep 3
source "$here/year_cloud_ui.sh"
sign_in
shot 01-signed-in
quit_app
stop_pid "$backend_pid"

log "seeding $days days"
"$build/bench/quarn_seed_cloud_year" --data "$data" --cloud "$cloud" --user "$user" --days "$days" >"$out/seed.log" 2>&1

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
log "start: $(tail -n 1 "$out/ping-start.log"); RSS $(rss_mib "$app_pid") MiB"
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
log "after every section: RSS $(rss_mib "$app_pid") MiB"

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
