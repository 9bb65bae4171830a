#!/usr/bin/env bash
# Sets a Debian 12 machine up, builds, then runs the app ("run") or the test suite ("test").
# "run" starts the local cloud backend when nothing answers at the build's backend address and
# stops it when the app exits; without a display the app gets its own X server, and without a
# session bus its own bus with a keyring (Secret Service), so a sign-in is kept between runs.
# "run" builds only what it starts (the program, its application code and the local backend);
# a build folder that is already set up is built again without configuring it anew, so a second
# run with nothing changed starts at once.
# QUARN_DEV_SKIP_SETUP=1 skips the installation and the build (a build that is already there).
set -euo pipefail
cd "$(dirname "$0")/.."
self="$PWD/tools/dev.sh"

dev_data="${XDG_DATA_HOME:-$HOME/.local/share}/quarn-dev"

# Internal: inside a private session bus, starts a keyring for the app, then runs it.
if [[ "${1:-}" == "__with-keyring" ]]; then
  shift
  mkdir -p "$dev_data"
  password_file="$dev_data/keyring-password"
  if [[ ! -s "$password_file" ]]; then
    (umask 077 && head -c 24 /dev/urandom | base64 >"$password_file")
  fi
  # The keyring files lie beside the password, apart from any keyring of the desktop.
  XDG_DATA_HOME="$dev_data" gnome-keyring-daemon --unlock --components=secrets <"$password_file" >/dev/null
  XDG_DATA_HOME="$dev_data" gnome-keyring-daemon --start --components=secrets >/dev/null
  # The accessibility bus, where the probe reads the addresses of browsers started in this session:
  # switching its IsEnabled on starts it (before anything else can) and makes browsers publish
  # their widgets. It ends with the session bus.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || true
  exec "$@"
fi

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

if [[ "${QUARN_DEV_SKIP_SETUP:-}" != 1 ]]; then
  packages=(g++ cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-svg-dev qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev
    nlohmann-json3-dev libsqlite3-dev libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool openbox xterm fonts-noto-core fonts-noto-cjk mingw-w64 curl dbus gnome-keyring at-spi2-core
    xdg-utils desktop-file-utils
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
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

# Against the development backend the app's e-mail links use the "ioquarndev" scheme: this build's
# program becomes its handler in the user's data folder, once. Only that scheme's entry and default
# are written; the user's other associations stay as they are.
register_dev_scheme() {
  local url apps entry program exec id=io.quarn.Quarn.Dev.desktop
  url=$(sed -n 's/^QUARN_SUPABASE_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
  [[ "$url" == "http://localhost:54321" ]] || return 0
  command -v xdg-mime >/dev/null || return 0
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  entry="$apps/$id"
  program="$(cd "$build" && pwd)/quarn"
  exec="$program"
  [[ "$program" =~ [[:space:]\'\"\\\$\`] ]] && exec="\"$program\""
  local content="[Desktop Entry]
Type=Application
Name=Quarn (development)
Exec=$exec %u
Icon=io.quarn.Quarn
NoDisplay=true
Terminal=false
MimeType=x-scheme-handler/ioquarndev;
"
  if [[ -f "$entry" && "$(cat "$entry")"$'\n' == "$content" &&
        "$(xdg-mime query default x-scheme-handler/ioquarndev 2>/dev/null)" == "$id" ]]; then
    return 0
  fi
  mkdir -p "$apps"
  printf '%s' "$content" >"$entry"
  xdg-mime default "$id" x-scheme-handler/ioquarndev
  command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
  echo "ioquarndev:// links now open $program ($entry)"
}

case "${1:-}" in
  run)
    shift
    register_dev_scheme
    start_local_backend
    launch=("$build/quarn" "$@")
    if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
      launch=(dbus-run-session -- "$self" __with-keyring "${launch[@]}")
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
