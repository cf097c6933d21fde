#!/usr/bin/env bash
# A virtual X display with a window manager, for the tests that need a real X server (those whose
# GoogleTest name holds "UnderX"). CTest's x11 fixture starts and stops it; a person can too.
#
#   x_display.sh start FOLDER [OWNER]   starts Xvfb on a display it finds free (Xvfb picks the number
#                                       itself, past every display whose lock file is held) and openbox
#                                       on it, and writes the display's name to FOLDER/OWNER/display
#   x_display.sh stop FOLDER [OWNER]    stops both and removes FOLDER/OWNER
#   x_display.sh stop-orphaned FOLDER   stops every display in FOLDER whose owner has ended
#
# OWNER is the process the display serves, by default the one that runs this script: under CTest that
# is ctest itself, the parent of every test, so a test finds its own run's display (tests/support/
# TestMain.cpp) and two runs in one build folder do not meet. Whatever happens, the display ends with
# its owner: a supervisor holds Xvfb and openbox as its children and stops them when the owner ends.
set -euo pipefail
command="${1:-}"
folder="${2:-}"
owner="${3:-$PPID}"
fail() { echo "x_display: $*" >&2; exit 1; }
usage="usage: x_display.sh start|stop FOLDER [OWNER] | stop-orphaned FOLDER"
[ -n "$folder" ] || fail "$usage"
dir="$folder/$owner"

# Runs in the background for as long as the display lives. Tells the starter through the ready pipe:
# an empty line from openbox's start-up command once it manages the screen, "failed" otherwise.
supervise() {
  local ready="$dir/ready" xvfb="" wm="" watch="" number=""
  finish() {
    # Once ending, it ends whole: a second stop waits for the folder to go like the first.
    trap '' TERM INT HUP
    trap - EXIT
    [ -e "$dir/display" ] || echo failed >"$ready"
    # Each by its own id: they are this shell's children, so no other process can hold these ids.
    for pid in $wm $xvfb $watch; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
    exit 0
  }
  trap finish TERM INT HUP EXIT
  mkfifo "$dir/number"
  exec 4<>"$dir/number"
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$dir/number" &
  xvfb=$!
  read -r -t 30 -u 4 number || { echo "Xvfb gave no display" >&2; finish; }
  exec 4<&-
  echo ":$number" >"$dir/display.new"
  DISPLAY=":$number" LYRWELL_WINDOW_MANAGER_READY="$ready" \
    openbox --sm-disable --startup "sh -c 'echo >\"\$LYRWELL_WINDOW_MANAGER_READY\"'" &
  wm=$!
  tail --pid="$owner" -f /dev/null &
  watch=$!
  # Until the owner ends, a stop is asked for, or Xvfb or openbox ends on its own.
  wait -n "$watch" "$wm" "$xvfb" || true
  finish
}

# Asks the supervisor to stop and waits until it has removed the folder, once Xvfb and openbox have
# ended. Its own id says nothing: once ended it stays a zombie until whoever adopted it reaps it.
stop_display() {
  [ -f "$dir/supervisor" ] || return 0
  kill "$(cat "$dir/supervisor")" 2>/dev/null || true
  for ((i = 0; i < 1500; i++)); do
    [ -e "$dir" ] || return 0
    sleep 0.02
  done
  return 1
}

case "$command" in
start)
  command -v Xvfb >/dev/null && command -v openbox >/dev/null || fail "Xvfb and openbox are needed (scripts/setup installs them)"
  [ ! -e "$dir" ] || fail "$dir exists: a display already serves $owner"
  mkdir -p "$dir"
  mkfifo "$dir/ready"
  exec 3<>"$dir/ready"
  (supervise) </dev/null >"$dir/log" 2>&1 &
  echo $! >"$dir/supervisor"
  answer=failed
  read -r -t 30 -u 3 answer || true
  if [ -n "$answer" ]; then
    log="$(cat "$dir/log" 2>/dev/null || true)"
    stop_display || true
    fail "no display with a window manager within 30 s: $log"
  fi
  mv "$dir/display.new" "$dir/display"
  cat "$dir/display"
  ;;
stop-orphaned)
  for owned in "$folder"/*/; do
    [ -d "$owned" ] || continue
    owner="$(basename "$owned")"
    kill -0 "$owner" 2>/dev/null || "$0" stop "$folder" "$owner"
  done
  ;;
stop)
  stop_display || fail "the display of $owner did not stop within 30 s"
  ;;
*)
  fail "$usage"
  ;;
esac
