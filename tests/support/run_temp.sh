#!/usr/bin/env bash
# The temporary folder of one CTest run: CTest gives every test of the run the same TMPDIR, a folder of
# the run's own in the system's temporary folder (named as the run starts: run_temp.cmake), and
# this script, as the run's temp fixture, makes it before the first test and checks it after the last.
# Each test process keeps what it makes in a folder of its own in there and removes it when it ends
# (tests/support/TestProcessFolder.h); the scripts' tests remove their own. So the folder must be empty
# at the end: whatever is left was left behind by the run, and is named, removed, and fails the check.
#
#   run_temp.sh start   makes the folder ($LYRWELL_RUN_TEMP): others may pass through it (a test that
#                       acts as a second user reaches its folders in there) but not look in it
#   run_temp.sh stop    fails if anything is left in it, and removes it with all it holds
set -euo pipefail
fail() { echo "run_temp: $*" >&2; exit 1; }
folder="${LYRWELL_RUN_TEMP:-}"
# Only a folder named as the run's temporary folders are is ever made or removed here.
case "$(basename -- "$folder")" in
  lyrwell-tests.?*) ;;
  *) fail "LYRWELL_RUN_TEMP ('$folder') names no run's temporary folder" ;;
esac

case "${1:-}" in
start)
  # A new folder, or none: one that is there already is someone else's.
  mkdir -m 711 -- "$folder" || fail "cannot make $folder"
  ;;
stop)
  [ -e "$folder" ] || exit 0
  [ -d "$folder" ] && [ ! -L "$folder" ] && [ -O "$folder" ] || fail "$folder is not this run's folder"
  left="$(find "$folder" -mindepth 1 -maxdepth 3 -printf '%P\n' 2>/dev/null | LC_ALL=C sort | head -40)"
  # What a test made read-only is opened up so that it can go.
  chmod -R u+rwX -- "$folder" 2>/dev/null || true
  rm -rf -- "$folder"
  [ -z "$left" ] || fail "the run left this behind in its temporary folder:
$left"
  ;;
*)
  fail "usage: run_temp.sh start|stop (with LYRWELL_RUN_TEMP set)"
  ;;
esac
