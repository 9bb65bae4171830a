# shellcheck shell=bash
# What the by-hand year runs (year_cloud_run.sh, year_idle_run.sh) share, sourced once they set here,
# build and out. Outside the namespace it checks the build and runs the script again in a network
# namespace of its own (the backend's port 54321 is fixed); inside it makes the HOME and XDG folders and
# defines the helpers. The caller then calls start_desktop (after anything it copies into the home: the
# keyring reads its files at its start) and first_start to sign in.

days=${DAYS:-365}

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
# Ends one process of this run, and waits for it, once it checked that
# the pid is still this run's (a child of this shell, or a daemon started with this run's HOME). A pid
# reaped earlier may belong to anyone's process by now (the pids wrap around on a busy machine), and a
# zombie child would be waited on for nothing.
stop_pid() {
  local pid=$1 signal=${2:-TERM} state
  ours() {
    [[ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" == "$$" ]] ||
      tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "HOME=$HOME"
  }
  ours || return 0
  kill -"$signal" "$pid" 2>/dev/null || return 0
  for _ in $(seq 200); do
    state=$(ps -o stat= -p "$pid" 2>/dev/null || true)
    [[ -z "$state" || "$state" == Z* ]] && return 0
    sleep 0.1
  done
  ours && kill -KILL "$pid" 2>/dev/null || true
}
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_pid "${pids[i]}"; done
}
trap cleanup EXIT

# The display (DISPLAY_NUMBER, else the first free one from 140), its window manager, the session bus
# with a keyring.
start_desktop() {
  local n bus keyring
  display=${DISPLAY_NUMBER:-}
  [[ -n "$display" ]] || for n in $(seq 140 199); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=$n; break; }
  done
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
  # the keyring daemon's pid, as the bus knows its owner, to end it with the rest
  keyring=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}' || true)
  if [[ "$keyring" =~ ^[0-9]+$ ]]; then pids+=("$keyring"); fi
  log "display :$display, bus $DBUS_SESSION_BUS_ADDRESS"
}

shot() { # the whole screen as a PNG
  "$build/bench/quarn_screen_shot" "$out/shots/$1.png" 2>/dev/null || log "screenshot $1 failed"
}

backend_pid=
start_backend() {
  "$build/quarn_fake_cloud" --data "$cloud" --user "$email:$password" >>"$out/backend.log" 2>&1 &
  backend_pid=$!
  pids+=("$backend_pid")
  # A year of rows takes a while to load.
  for _ in $(seq 1200); do curl -s -o /dev/null -m 1 http://localhost:54321/ && return 0; sleep 0.1; done
  log "the backend did not start"; cat "$out/backend.log"; exit 1
}

app_pid=
window=
heaptrack_app= # when set, start_app runs the app under heaptrack (its pid then in heaptrack_pid)
app_launcher=() # when set, the command start_app runs the app under (e.g. faketime): the app is its child
start_app() {
  if [[ -n "$heaptrack_app" ]]; then
    heaptrack -o "$out/heaptrack" "$build/quarn" >>"$out/app.log" 2>&1 &
  else
    "${app_launcher[@]}" "$build/quarn" >>"$out/app.log" 2>&1 &
  fi
  app_pid=$!
  pids+=("$app_pid")
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quarn$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$app_pid" 2>/dev/null || { log "the app ended at its start"; tail -20 "$out/app.log"; exit 1; }
    sleep 0.1
  done
  [[ -n "$window" ]] || { log "no window"; exit 1; }
  if [[ -n "$heaptrack_app" || ${#app_launcher[@]} -gt 0 ]]; then
    heaptrack_pid=$app_pid
    app_pid=$(xdotool getwindowpid "$window")
    pids+=("$app_pid")
  fi
  xdotool windowsize "$window" 1400 900 windowmove "$window" 0 0 windowactivate --sync "$window" 2>/dev/null || true
}
quit_app() {
  stop_pid "$app_pid" TERM
  wait "$app_pid" 2>/dev/null || true
}
# Clicks at (x, y) in the window's own coordinates.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

count() { # one number from a database, read only; empty when it cannot be read now
  sqlite3 -readonly "file:$1?mode=ro" ".timeout 200" "$2" 2>/dev/null || true
}

# shellcheck source=year_cloud_ui.sh
source "$here/year_cloud_ui.sh"

# The first start: signs in through the app, under cloud sync, with onboarding and tours done, then quits
# it and the backend; sets user. Screenshots: $1 before the sign-in (none when empty), $2 once signed in.
first_start() {
  mkdir -p "$data"
  cat >"$data/shared_preferences.json" <<'EOF'
{"has_completed_onboarding": true, "has_completed_tour": true, "has_completed_tour_categories": true,
 "has_completed_tour_calendar": true, "has_completed_tour_integrations": true,
 "has_completed_tour_preferences": true, "has_completed_tour_reports": true,
 "data_storage_preference": "cloud_sync"}
EOF
  start_backend
  user=$(count "$cloud" "SELECT id FROM users WHERE email = '$email'")
  log "account $email: $user"
  start_app
  sleep 3
  if [[ -n "$1" ]]; then shot "$1"; fi
  sign_in
  shot "$2"
  log "signed in; quitting"
  quit_app
  stop_pid "$backend_pid"
}
