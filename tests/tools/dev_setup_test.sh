#!/usr/bin/env bash
# The set-up half of tools/dev.sh on the machines it must handle: the package query, the installer,
# sudo, CMake, CTest and the desktop tools are stand-ins that record how they were called, and PATH
# holds nothing else, so the script meets exactly the machine each case describes.
# Usage: dev_setup_test.sh [path/to/dev.sh]   (default: the project's own)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=${1:-$here/../../tools/dev.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$case_name]: $*"
  echo "--- its output:"
  sed 's/^/    /' "$case_dir/out"
  echo "--- the calls it made:"
  sed 's/^/    /' "$case_dir/calls" 2>/dev/null
  failures=$((failures + 1))
}

# A stand-in that records its arguments and exits with the status in $2 (default 0).
stub() {
  printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\nexit %s\n' "$1" "${2:-0}" >"$bin/$1"
  chmod +x "$bin/$1"
}

# A fresh machine for one case: user id, packages reported missing, whether sudo exists.
machine() {
  case_name=$1 uid=$2 missing=$3 with_sudo=$4
  case_dir="$work/$case_name"
  bin="$case_dir/bin"
  mkdir -p "$bin" "$case_dir/home"
  : >"$case_dir/calls"
  local tool
  for tool in dirname sed tr grep cat mkdir head base64 seq nproc env rm mktemp; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
  done
  printf '#!/bin/sh\necho %s\n' "$uid" >"$bin/id"
  chmod +x "$bin/id"
  # The package query: every package it is asked about is installed, except the missing ones,
  # which it does not know (exit status 1, as dpkg-query gives then).
  cat >"$bin/dpkg-query" <<SH
#!/bin/bash
status=0
for p in "\$@"; do
  [[ "\$p" == -* ]] && continue
  if [[ " $missing " == *" \$p "* ]]; then
    echo "dpkg-query: no packages found matching \$p" >&2; status=1
  else
    echo "\$p:install ok installed"
  fi
done
exit \$status
SH
  chmod +x "$bin/dpkg-query"
  stub apt-get
  stub apt-cache
  stub cmake
  stub ctest
  if [[ $with_sudo == sudo ]]; then
    printf '#!/bin/sh\necho "sudo $*" >>"$CALLS"\nexec "$@"\n' >"$bin/sudo"
    chmod +x "$bin/sudo"
  fi
}

# Runs tools/dev.sh on the case's machine; its exit status lands in $status.
run_dev() {
  (cd "$work" && env -i PATH="$bin" HOME="$case_dir/home" CALLS="$case_dir/calls" \
    QUARN_BUILD_DIR="${build_dir:-$case_dir/build}" "$@" \
    /bin/bash "$script" "$mode" >"$case_dir/out" 2>&1 </dev/null)
  status=$?
}

called() { grep -qE "$1" "$case_dir/calls"; }

expect_installs_and_tests() {
  local installer=$1
  ((status == 0)) || fail "exit status $status"
  called "^${installer}apt-get update" || fail "the package lists were not updated before installing"
  called "^${installer}(env [^ ]+ )?apt-get .*install .*--no-install-recommends.* xterm( |$)" || fail "xterm was not installed (${installer:-as root})"
  called "^cmake --build" || fail "the build was not reached"
  called "^ctest " || fail "the tests were not reached"
}

mode=test

machine fresh-root 0 xterm no-sudo
run_dev
expect_installs_and_tests ""
called "^sudo" && fail "sudo was used as root"

machine user-with-sudo 1000 "xterm ca-certificates" sudo
run_dev
expect_installs_and_tests "sudo "
called "install .* ca-certificates( |$)" || fail "ca-certificates was not installed"

machine everything-present 1000 "" no-sudo
run_dev
((status == 0)) || fail "exit status $status"
called "^apt-get" && fail "the installer ran although nothing is missing"
called "^cmake --build" || fail "the build was not reached"
called "^ctest " || fail "the tests were not reached"

machine user-without-sudo 1000 xterm no-sudo
run_dev
((status != 0)) || fail "it went on although nothing could install xterm"
grep -q "xterm" "$case_dir/out" || fail "the missing package is not named"
called "^cmake --build" && fail "the build ran without its packages"

# apt-get refuses the whole install when one package is unknown to the package lists.
machine unknown-package 0 "xterm ninja-build" no-sudo
printf '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\ncase "$*" in *install*) exit 100;; esac\n' >"$bin/apt-get"
printf '#!/bin/sh\n[ "$3" = xterm ] && exit 100\nexit 0\n' >"$bin/apt-cache"
run_dev
((status != 0)) || fail "it went on after the installer failed"
grep -q "cannot be installed.*xterm" "$case_dir/out" || fail "the package that cannot be installed is not named"
grep -q "cannot be installed.*ninja-build" "$case_dir/out" && fail "a package the lists know is named as not installable"
called "^cmake --build" && fail "the build ran without its packages"

# Another program holds the package lock: the script says so, by whom, and what to do.
machine package-lock-held 0 xterm no-sudo
printf '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\ncase "$*" in *install*)\n  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2; exit 100;;\nesac\n' >"$bin/apt-get"
run_dev
((status != 0)) || fail "it went on after the installer failed"
grep -q "another program holds the package lock (held by process 4242 (unattended-upgr))" "$case_dir/out" ||
  fail "the held package lock is not named"
grep -q "run tools/dev.sh again" "$case_dir/out" || fail "it does not say what to do"
grep -q "installing these packages failed" "$case_dir/out" && fail "a held lock is reported as a plain failure"

# The run command: an optional step that fails (the link scheme's registration) does not keep the
# app from starting; the development entry's Exec= quotes and escapes an awkward build folder.
mode=run
machine run-scheme-fails 0 "" no-sudo
build_dir="$case_dir/b \"q\" \$HOME \`x\` \\z 100%"
mkdir -p "$build_dir"
printf 'CMAKE_BUILD_TYPE:STRING=Release\nQUARN_SUPABASE_URL:STRING=http://localhost:54321\nQUARN_DEEP_LINK_SCHEME:INTERNAL=ioquarndev\n' \
  >"$build_dir/CMakeCache.txt"
printf '#!/bin/sh\necho "quarn $*" >>"$CALLS"\n' >"$build_dir/quarn"
chmod +x "$build_dir/quarn"
stub xdg-mime 4
stub curl 0
run_dev DISPLAY=:99 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "XDG_DATA_HOME=$case_dir/data"
((status == 0)) || fail "exit status $status"
called "^quarn" || fail "the app was not started after the scheme's registration failed"
[[ $(grep -c '^Skipped' "$case_dir/out") == 1 ]] || fail "no single line says what was skipped"
entry="$case_dir/data/applications/io.quarn.Quarn.Dev.desktop"
exec_line=$(grep '^Exec=' "$entry" 2>/dev/null)
# Inside the quotes \" \$ \` \\ stand for " $ ` \; the value's own escapes then double each backslash.
expected='Exec="'"$case_dir"'/b \\"q\\" \\$HOME \\`x\\` \\\\z 100%%/quarn" %u'
[[ "$exec_line" == "$expected" ]] || fail "Exec line: got [$exec_line], expected [$expected]"
grep -qx 'MimeType=x-scheme-handler/ioquarndev;' "$entry" || fail "the entry does not handle the build's scheme"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" >"$case_dir/validate" 2>&1 || fail "desktop-file-validate: $(cat "$case_dir/validate")"
fi
build_dir=

# Without a session bus the runs make one of their own and keep it after the app quits (a browser
# started in it keeps its bus); the next run takes it again while it answers, and makes a new one when
# it does not.
machine run-own-session-bus 0 "" no-sudo
build_dir="$case_dir/build"
mkdir -p "$build_dir"
printf 'CMAKE_BUILD_TYPE:STRING=Release\nQUARN_SUPABASE_URL:STRING=http://localhost:54321\n' >"$build_dir/CMakeCache.txt"
printf '#!/bin/sh\necho "quarn bus=$DBUS_SESSION_BUS_ADDRESS" >>"$CALLS"\n' >"$build_dir/quarn"
chmod +x "$build_dir/quarn"
# A daemon that stays: its pid is this test's own.
printf '#!/bin/sh\necho "dbus-daemon $*" >>"$CALLS"\necho "unix:path=/tmp/bus-$(cat "$CALLS" | grep -c "^dbus-daemon"),guid=1"\necho %s\n' "$$" \
  >"$bin/dbus-daemon"
chmod +x "$bin/dbus-daemon"
stub dbus-send 0
stub gnome-keyring-daemon 0
stub curl 0
stub xdg-mime 0
for round in first second; do
  run_dev DISPLAY=:99 "XDG_DATA_HOME=$case_dir/data"
  ((status == 0)) || fail "exit status $status ($round run)"
done
[[ $(grep -c '^dbus-daemon' "$case_dir/calls") == 1 ]] || fail "the second run did not take the first run's bus"
[[ $(grep -c '^quarn bus=unix:path=/tmp/bus-1,guid=1$' "$case_dir/calls") == 2 ]] || fail "the app did not run on that bus"
called "^dbus-send .*IsEnabled" || fail "the accessibility bus was not switched on"
stub dbus-send 1 # the bus is gone
run_dev DISPLAY=:99 "XDG_DATA_HOME=$case_dir/data"
called '^quarn bus=unix:path=/tmp/bus-2,guid=1$' || fail "a bus that no longer answers was taken again"
build_dir=

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every set-up case passed"
