#!/usr/bin/env bash
# scripts/run builds the program and its error reporter only; scripts/setup alone and scripts/test build
# everything, with JOBS compile jobs when it is set. Both run against a copy of the scripts with a
# recording stand-in for cmake, so nothing is built or started here.
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build" "$work/bin" "$work/tests/support"
cp "$source_dir/scripts/setup" "$source_dir/scripts/run" "$source_dir/scripts/test" "$work/scripts/"
cp "$source_dir/tests/support/x_display.sh" "$work/tests/support/"
: > "$work/build/build.ninja"
cat > "$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$CMAKE_CALLS"
FAKE
cat > "$work/bin/ctest" <<'FAKE'
#!/usr/bin/env bash
exit 0
FAKE
chmod +x "$work/bin/cmake" "$work/bin/ctest"
export PATH="$work/bin:$PATH" CMAKE_CALLS="$work/calls"

fail() { echo "FAIL: $*" >&2; exit 1; }

# No display: run stops after its build with status 2.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/scripts/run" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "scripts/run ended with $status, not 2"
build="$(grep -- '--build' "$work/calls" || true)"
[ "$(echo "$build" | wc -l)" -eq 1 ] || fail "scripts/run built more than once: $build"
case "$build" in
  *"--target lyrwell_app lyrwell-error-reporter") ;;
  *) fail "scripts/run built '$build', not only the program and the reporter" ;;
esac

: > "$work/calls"
"$work/scripts/test" >/dev/null 2>&1 || fail "scripts/test failed"
build="$(grep -- '--build' "$work/calls" || true)"
case "$build" in
  *--target*) fail "scripts/test built only '$build'" ;;
  "") fail "scripts/test built nothing" ;;
esac

# JOBS bounds the compile jobs.
: > "$work/calls"
JOBS=3 "$work/scripts/test" >/dev/null 2>&1 || fail "scripts/test failed with JOBS=3"
build="$(grep -- '--build' "$work/calls" || true)"
case "$build" in
  *"--parallel 3"*) ;;
  *) fail "scripts/test with JOBS=3 built '$build'" ;;
esac
echo "ok"
