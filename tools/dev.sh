#!/usr/bin/env bash
# Sets a Debian 12 machine up, builds, then runs the app ("run") or the test suite ("test").
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev
  nlohmann-json3-dev libsqlite3-dev libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-noto-core fonts-noto-cjk mingw-w64 curl dbus gnome-keyring)
# The agent server's end-to-end test runs the official MCP client on Node.js (18 or later).
command -v node >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${QUARN_BUILD_DIR:-build}
# Optimised without debug information: a fresh machine builds noticeably faster.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build"

case "${1:-}" in
  run)
    shift
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
      exec xvfb-run -a "$build/quarn" "$@"
    fi
    exec "$build/quarn" "$@"
    ;;
  test)
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
