#!/usr/bin/env bash
# A test whose GoogleTest name holds "UnderX" needs a real X server, and the test command gives it one:
# CTest registers each such test once, under the xcb platform, on the display of the x11 fixture (Xvfb
# with openbox), one at a time; every other test once, offscreen. So none of them is skipped for want
# of a display, and none runs twice. The fixture's display script finds a free display, puts a window
# manager on it, and stops both when asked or when the run it serves ends, however it ends.
# Arguments: the build folder, the source folder.
set -euo pipefail
build="$(cd "$1" && pwd)"
src="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
displays="$build/x11"

for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

work="$(mktemp -d)"
owners=()
cleanup() {
  for owner in "${owners[@]}"; do kill "$owner" 2>/dev/null || true; done
  "$src/tests/support/x_display.sh" stop-orphaned "$work/displays" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- The registration, as CTest reads it ----------------------------------------------------------------
(cd "$build" && ctest --show-only=json-v1) >"$work/tests.json" || fail "ctest cannot list the tests"
# One line per test: name, then tab-separated KEY=values (values joined by ';'): FILTER (the GoogleTest
# filter of its command, if any), ENVIRONMENT, FIXTURES_REQUIRED, FIXTURES_SETUP, FIXTURES_CLEANUP,
# RESOURCE_LOCK, LABELS. The JSON is read by its brackets, outside its strings.
awk '
function unquote(s) { sub(/^[^"]*"/, "", s); sub(/"[^"]*$/, "", s); gsub(/\\"/, "\"", s); gsub(/\\\\/, "\\", s); return s }
function flush() { if (name != "") { out = name; for (k in facts) out = out "\t" k "=" facts[k]; print out } name = ""; delete facts }
function add(k, v) { if (k in facts) v = facts[k] ";" v; facts[k] = v }
{
  bare = $0; gsub(/"([^"\\]|\\.)*"/, "\"\"", bare)
  key = ""; if (match($0, /^[ \t]*"[^"]*"[ \t]*:/)) { key = substr($0, RSTART, RLENGTH); sub(/[ \t]*:$/, "", key); key = unquote(key) }
  scalar = (key != "" && $0 ~ /:[ \t]*"/) ? $0 : ""
  if (scalar != "") { sub(/^[^:]*:[ \t]*/, "", scalar); scalar = unquote(scalar) }
  path = ""; for (i = 1; i <= depth; i++) path = path "/" stack[i]
  if (path == "/-/tests/-" && key == "name" && scalar != "") name = scalar
  if (path == "/-/tests/-/command" && key == "" && $0 ~ /"--gtest_filter=/) { v = unquote($0); sub(/^--gtest_filter=/, "", v); add("FILTER", v) }
  if (path == "/-/tests/-/properties/-" && key == "name") property = scalar
  if (path == "/-/tests/-/properties/-" && key == "value" && scalar != "") add(property, scalar)
  if (path == "/-/tests/-/properties/-/value" && key == "" && $0 ~ /"/) add(property, unquote($0))
  if (key != "" && $0 ~ /:[ \t]*$/) pending = key
  n = split(bare, chars, "")
  for (i = 1; i <= n; i++) {
    if (chars[i] == "[" || chars[i] == "{") { stack[++depth] = (pending != "" ? pending : "-"); pending = "" }
    else if (chars[i] == "]" || chars[i] == "}") { if (depth == 3 && stack[2] == "tests") flush(); depth-- }
  }
}' "$work/tests.json" >"$work/tests.tsv"
[ "$(wc -l <"$work/tests.tsv")" -gt 1000 ] || fail "the test list was not read: $(head -c 400 "$work/tests.tsv")"

# Each GoogleTest once, and under X exactly when its name says it needs X.
awk -F '\t' -v displays="$displays" '
function has(k, v) { return index(";" f[k] ";", ";" v ";") > 0 }
function problem(text) { print $1 ": " text; bad = 1 }
{
  delete f
  for (i = 2; i <= NF; i++) { k = $i; sub(/=.*/, "", k); v = $i; sub(/^[^=]*=/, "", v); f[k] = v }
  if (has("FIXTURES_SETUP", "x11_display")) setup = 1
  if (has("FIXTURES_CLEANUP", "x11_display")) cleanup = 1
  if (!("FILTER" in f)) next
  if (seen[f["FILTER"]]++) problem("registered twice")
  if (f["FILTER"] ~ /UnderX/) {
    underX++
    if (!has("ENVIRONMENT", "QT_QPA_PLATFORM=xcb")) problem("needs a real X server but runs with \"" f["ENVIRONMENT"] "\"")
    if (!has("ENVIRONMENT", "LYRWELL_X_DISPLAYS=" displays)) problem("is not told where the fixture'\''s display is")
    if (!has("FIXTURES_REQUIRED", "x11_display")) problem("runs without the x11 fixture'\''s display")
    if (!has("RESOURCE_LOCK", "x11_display")) problem("may share the display'\''s pointer and focus with another test")
    if (!has("LABELS", "x11")) problem("has no x11 label")
  } else {
    if (!has("ENVIRONMENT", "QT_QPA_PLATFORM=offscreen")) problem("runs with \"" f["ENVIRONMENT"] "\", not offscreen")
    if (f["ENVIRONMENT"] ~ /LYRWELL_X_DISPLAYS/ || has("FIXTURES_REQUIRED", "x11_display")) problem("waits for a display it does not need")
  }
}
END {
  if (!underX) { print "no test that needs a real X server is registered: the discovery lost them"; bad = 1 }
  if (!setup || !cleanup) { print "nothing starts or stops the x11 fixture'\''s display"; bad = 1 }
  exit bad
}' "$work/tests.tsv" >"$work/problems" || fail "$(head -20 "$work/problems")"

# --- The display ------------------------------------------------------------------------------------------
script="$src/tests/support/x_display.sh"
mkdir -p "$work/displays"
# Two owners, each a process of this test's own that ends when told.
for _ in 1 2; do
  sleep 600 &
  owners+=($!)
done
first="$("$script" start "$work/displays" "${owners[0]}")" || fail "no display starts"
second="$("$script" start "$work/displays" "${owners[1]}")" || fail "no second display starts"
[[ "$first" =~ ^:[0-9]+$ ]] && [ "$(cat "$work/displays/${owners[0]}/display")" = "$first" ] ||
  fail "the display's name '$first' is not where the tests read it"
[ "$first" != "$second" ] || fail "two runs got the same display $first"
# openbox is up: it answers the desktop questions of the window manager's standard.
DISPLAY="$first" xdotool get_num_desktops >/dev/null 2>&1 || fail "no window manager manages $first"

# A stop ends Xvfb (its lock file goes) and removes the folder; the other display lives on.
"$script" stop "$work/displays" "${owners[0]}" || fail "the display does not stop"
[ ! -e "$work/displays/${owners[0]}" ] || fail "the stopped display's folder stays"
[ ! -e "/tmp/.X${first#:}-lock" ] || fail "Xvfb still holds $first after the stop"
DISPLAY="$second" xdotool get_num_desktops >/dev/null 2>&1 || fail "stopping one display ended the other"

# The owner ends without a stop (a run that is killed): its display ends with it.
kill "${owners[1]}"
for ((i = 0; i < 500; i++)); do
  [ -e "$work/displays/${owners[1]}" ] || break
  sleep 0.02
done
[ ! -e "$work/displays/${owners[1]}" ] || fail "the display outlived the run it served"
[ ! -e "/tmp/.X${second#:}-lock" ] || fail "Xvfb still holds $second after its owner ended"
echo "ok"
