#!/usr/bin/env bash
# Sets a Debian 12 machine up, builds, then runs the app ("run") or the test suite ("test").
# "run" starts the local cloud backend when nothing answers at the build's backend address and
# stops it when the app exits; without a display the app gets its own X server, and without a
# session bus a bus of these runs with a keyring (Secret Service), so a sign-in is kept between runs;
# that bus stays when the app quits, with whatever was started in it.
# "run" builds only what it starts (the program, its application code and the local backend);
# a build folder that is already set up is built again without configuring it anew, so a second
# run with nothing changed starts at once.
# QUARN_DEV_SKIP_SETUP=1 skips the installation and the build (a build that is already there).
set -euo pipefail
cd "$(dirname "$0")/.."

dev_data="${XDG_DATA_HOME:-$HOME/.local/share}/quarn-dev"

# The runs' own session bus, for a machine without one of the user's: made at the first run with a
# keyring (Secret Service) and the accessibility bus, and kept when the app quits, so that nothing
# started in it (a browser whose addresses the app reads) loses its bus. Its address and daemon's pid
# are kept in "$dev_data/session-bus"; a later run takes it again while it answers.
use_dev_session_bus() {
  local file="$dev_data/session-bus" address="" pid="" started
  if [[ -s "$file" ]]; then
    { read -r address && read -r pid; } <"$file" || true
    if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null &&
       DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
         /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1; then
      export DBUS_SESSION_BUS_ADDRESS="$address"
      return 0
    fi
  fi
  mkdir -p "$dev_data"
  if ! started=$(dbus-daemon --session --fork --print-address=1 --print-pid=1); then
    echo "tools/dev.sh: no session bus could be started (dbus-daemon failed)" >&2
    exit 1
  fi
  address=${started%%$'\n'*}
  pid=${started##*$'\n'}
  (umask 077 && printf '%s\n%s\n' "$address" "$pid" >"$file")
  export DBUS_SESSION_BUS_ADDRESS="$address"
  local password_file="$dev_data/keyring-password"
  if [[ ! -s "$password_file" ]]; then
    (umask 077 && head -c 24 /dev/urandom | base64 >"$password_file")
  fi
  # The keyring files lie beside the password, apart from any keyring of the desktop. Without it the
  # app still runs; it only cannot keep a sign-in.
  if ! { XDG_DATA_HOME="$dev_data" gnome-keyring-daemon --unlock --components=secrets <"$password_file" >/dev/null &&
         XDG_DATA_HOME="$dev_data" gnome-keyring-daemon --start --components=secrets >/dev/null; }; then
    echo "Skipped: the keyring did not start, so a sign-in is not kept after this run." >&2
  fi
  # The accessibility bus, where the probe reads the addresses of browsers started in this session:
  # switching its IsEnabled on starts it (before anything else can) and makes browsers publish
  # their widgets. It ends with the session bus.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || true
  echo "A session bus of these runs, kept after the app quits (pid $pid in $file); start a browser in it with"
  echo "  DBUS_SESSION_BUS_ADDRESS='$address' firefox-esr"
}

case "${1:-}" in
  run)
    build=${QUARN_BUILD_DIR:-build}
    # Optimised without debug information: a fresh machine builds noticeably faster.
    configure=(-DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG")
    # Neither the tests nor the benchmarks: `cmake --build build --target quarn_bench` builds those.
    targets=(--target quarn quarn_fake_cloud)
    ;;
  test)
    # Its own build: the suite needs neither optimisation nor debug information nor the benchmarks,
    # and unoptimised code builds in a fraction of the time.
    build=${QUARN_BUILD_DIR:-build-test}
    configure=(-DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG" -DQUARN_BUILD_BENCH=OFF -DQUARN_TEST_BUILD=ON)
    targets=()
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac

# When apt-get failed because another program holds the package lock (an update or installation
# running, a package manager left open), says so, by whom, and what to do, and ends the script.
lock_held() {
  grep -qE "Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock directory" "$1" || return 0
  local holder
  holder=$(grep -oE "held by process [0-9]+( \([^)]*\))?" "$1" | head -n 1)
  echo "tools/dev.sh: the packages could not be installed: another program holds the package lock${holder:+ (${holder})}." >&2
  echo "Wait until it has finished (an update or another installation), or close the package manager that holds it," >&2
  echo "then run tools/dev.sh again; or install them yourself: sudo apt-get install ${missing[*]}" >&2
  rm -f "$1"
  exit 1
}

# Installs the packages named in "missing" with apt-get: directly as root, else through sudo.
# Whatever cannot be installed is named, and the script ends.
install_missing() {
  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "tools/dev.sh: these packages are missing and installing them needs root (there is no sudo):" >&2
      echo "  ${missing[*]}" >&2
      echo "Run it as root, or install them first: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # apt-get's complaints are kept, then shown, to tell a held package lock from other failures.
  local errors status=0
  errors=$(mktemp)
  "${as_root[@]}" apt-get update -qq 2>"$errors" || status=$?
  cat "$errors" >&2
  if ((status)); then
    lock_held "$errors"
    echo "tools/dev.sh: apt-get update failed; nothing was installed (missing: ${missing[*]})" >&2
    exit 1
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" 2>"$errors" || status=$?
  cat "$errors" >&2
  if ((status)); then
    lock_held "$errors"
    # Name the ones the package lists do not know: apt-get stops at the first and installs nothing.
    local unknown=() p
    for p in "${missing[@]}"; do
      apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || unknown+=("$p")
    done
    if ((${#unknown[@]})); then
      echo "tools/dev.sh: these packages cannot be installed (not in this machine's package lists): ${unknown[*]}" >&2
    else
      echo "tools/dev.sh: installing these packages failed: ${missing[*]}" >&2
    fi
    exit 1
  fi
  rm -f "$errors"
}

if [[ "${QUARN_DEV_SKIP_SETUP:-}" != 1 ]]; then
  packages=(g++ cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-private-dev qt6-svg-dev qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev
    nlohmann-json3-dev libsqlite3-dev libglib2.0-dev libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool openbox xterm fonts-noto-core fonts-noto-cjk mingw-w64 curl dbus gnome-keyring at-spi2-core
    xdg-utils desktop-file-utils ca-certificates
    clang libclang-rt-14-dev)
  # The agent server's end-to-end test runs the official MCP client on Node.js (18 or later).
  command -v node >/dev/null || packages+=(nodejs npm)
  # One query for all of them: a query per package costs seconds on every run.
  # dpkg-query fails when any of them is unknown or missing: that is the answer, not an error.
  installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
    sed -n 's/:install ok installed$//p' | tr '\n' ' ')"
  missing=()
  for p in "${packages[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
  done
  if ((${#missing[@]})); then
    install_missing
  fi

  # Configured only when the folder is new or holds other settings: the build itself configures
  # again when a CMake file or a folder's list of sources changed.
  settings=(-DCMAKE_BUILD_TYPE=Release "${configure[@]}")
  configured=1
  [[ -f "$build/build.ninja" && -f "$build/CMakeCache.txt" ]] || configured=0
  for setting in "${settings[@]}"; do
    ((configured)) || break
    name=${setting#-D}
    name=${name%%=*}
    line=$(grep -m1 "^$name:" "$build/CMakeCache.txt" || true)
    [[ -n "$line" && "${line#*=}" == "${setting#*=}" ]] || configured=0
  done
  if ((!configured)); then
    cmake -S . -B "$build" -G Ninja "${settings[@]}" >/dev/null
  fi
  cmake --build "$build" "${targets[@]}"
fi

# Starts the local backend when the build's backend address is on this machine and nothing
# answers there; it is stopped when this script ends.
start_local_backend() {
  local url port
  url=$(sed -n 's/^QUARN_SUPABASE_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
  [[ "$url" =~ ^http://(localhost|127\.0\.0\.1):([0-9]+)/?$ ]] || return 0
  port=${BASH_REMATCH[2]}
  curl -s -o /dev/null -m 2 "$url/" && return 0
  mkdir -p "$dev_data"
  "$build/quarn_fake_cloud" --port "$port" >"$dev_data/local-cloud.log" 2>&1 &
  backend_pid=$!
  trap 'kill "$backend_pid" 2>/dev/null; wait "$backend_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    curl -s -o /dev/null -m 1 "$url/" && return 0
    kill -0 "$backend_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "The local backend did not start:" >&2
  cat "$dev_data/local-cloud.log" >&2
  exit 1
}

# The program's path as one argument of a desktop entry's Exec= value: quoted when it holds a reserved
# character, with `"`, `\``, `$` and `\` escaped inside the quotes; then the value's own escapes (a
# backslash written twice, tab and newline as \t and \n) and "%" doubled, as the format says.
desktop_exec_argument() {
  local s=$1
  if [[ "$s" =~ [[:space:]\"\'\\\$\`\<\>\~\|\&\;\*\?\#\(\)] ]]; then
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//\`/\\\`}
    s=${s//\$/\\\$}
    s="\"$s\""
  fi
  s=${s//\\/\\\\}
  s=${s//$'\t'/\\t}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  s=${s//%/%%}
  printf '%s' "$s"
}

# Against the development backend the app's e-mail links use their own scheme, which the build decided
# when it was configured: this build's program becomes its handler in the user's data folder, once. The
# product's scheme stays the installed app's. Only that scheme's entry and default are written; the
# user's other associations stay as they are. Returns non-zero when a step failed.
register_dev_scheme() {
  local scheme apps entry program id=io.quarn.Quarn.Dev.desktop
  scheme=$(sed -n 's/^QUARN_DEEP_LINK_SCHEME:[A-Z]*=//p' "$build/CMakeCache.txt") || return 1
  [[ -n "$scheme" && "$scheme" != ioquarn ]] || return 0
  command -v xdg-mime >/dev/null || return 1
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  entry="$apps/$id"
  program="$(cd "$build" && pwd)/quarn"
  local content="[Desktop Entry]
Type=Application
Name=Quarn (development)
Exec=$(desktop_exec_argument "$program") %u
Icon=io.quarn.Quarn
NoDisplay=true
Terminal=false
MimeType=x-scheme-handler/$scheme;
"
  if [[ -f "$entry" && "$(cat "$entry")"$'\n' == "$content" &&
        "$(xdg-mime query default "x-scheme-handler/$scheme" 2>/dev/null)" == "$id" ]]; then
    return 0
  fi
  mkdir -p "$apps" || return 1
  printf '%s' "$content" >"$entry" || return 1
  xdg-mime default "$id" "x-scheme-handler/$scheme" || return 1
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$apps" || true
  fi
  echo "$scheme:// links now open $program ($entry)"
}

case "${1:-}" in
  run)
    shift
    # Optional: without it the app runs, only its e-mail links do not open it.
    register_dev_scheme ||
      echo "Skipped: the development links were not registered as this build's (xdg-mime failed or is missing)." >&2
    start_local_backend
    launch=("$build/quarn" "$@")
    if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
      use_dev_session_bus
    fi
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
      launch=(xvfb-run -a -s "-screen 0 1600x1000x24" "${launch[@]}")
    fi
    status=0
    "${launch[@]}" || status=$?
    exit "$status"
    ;;
  test)
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
esac
