#!/usr/bin/env bash
# The check of a run's temporary folder (tests/support/run_temp.sh) fails on what a run leaves there,
# read-only folders included, names it, and removes it all; an empty folder passes and goes. It makes
# only a new folder, and touches none that is not named as a run's.
# Arguments: the source folder.
set -euo pipefail
script="$1/tests/support/run_temp.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
work="$(mktemp -d)"
trap 'chmod -R u+rwX "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
run_temp() { LYRWELL_RUN_TEMP="$1" bash "$script" "$2" >"$work/out" 2>&1; }

folder="$work/lyrwell-tests.check"
run_temp "$folder" start || fail "start failed: $(cat "$work/out")"
[ "$(stat -c %a "$folder")" = 711 ] || fail "the run's folder has mode $(stat -c %a "$folder")"
! run_temp "$folder" start || fail "a second start took a folder that was there already"

mkdir -p "$folder/lyrwell-AbCdEf/home/locked" "$folder/pulse-XyZ"
touch "$folder/lyrwell-AbCdEf/home/locked/left.txt"
chmod 500 "$folder/lyrwell-AbCdEf/home/locked"
! run_temp "$folder" stop || fail "the check passed with things left behind"
grep -qx "pulse-XyZ" "$work/out" && grep -qx "lyrwell-AbCdEf/home/locked" "$work/out" ||
  fail "the check does not name what was left: $(cat "$work/out")"
[ ! -e "$folder" ] || fail "what was left stays"

run_temp "$folder" start && run_temp "$folder" stop || fail "an empty run's folder fails the check: $(cat "$work/out")"
[ ! -e "$folder" ] || fail "the empty run's folder stays"

mkdir "$work/other"
touch "$work/other/kept"
! run_temp "$work/other" stop || fail "a folder not named as a run's was taken for one"
[ -e "$work/other/kept" ] || fail "a folder not named as a run's was emptied"
echo "ok"
