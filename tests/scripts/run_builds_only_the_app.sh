#!/usr/bin/env bash
# scripts/run builds the program and its error reporter only; scripts/setup alone and scripts/test build
# everything, with JOBS compile jobs when it is set. Both run against a copy of the scripts with a
# recording stand-in for cmake, so nothing is built or started here. And the install works after
# scripts/run alone: what it copies out of the build folder is made by building what scripts/run builds,
# as the build folder's graph says (or else when configuring).
# Arguments: the source folder, the build folder.
set -euo pipefail
source_dir="$1"
build_dir="$2"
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
read -r -a run_targets <<<"${build##*--target }"

# Each file the install takes from the build folder: one the build makes comes of a command that
# building run's targets runs; one it does not make is there from configuring.
[ -f "$build_dir/build.ninja" ] && [ -f "$build_dir/cmake_install.cmake" ] || fail "$build_dir holds no configured build"
graph() { ninja -C "$build_dir" "$@" 2>/dev/null | grep -v '^ninja: Entering directory'; }
graph -t commands "${run_targets[@]}" >"$work/run-commands" || fail "ninja knows no targets ${run_targets[*]}"
graph -t targets all | sed 's/: [^:]*$//' >"$work/made"
installed=()
while IFS= read -r path; do
  case "$path" in
    "$build_dir"/*/)
      while IFS= read -r made; do installed+=("$made"); done < <(awk -v folder="${path#"$build_dir"/}" 'index($0, folder) == 1' "$work/made") ;;
    "$build_dir"/*) installed+=("${path#"$build_dir"/}") ;;
  esac
done < <(grep -oE 'FILES( "[^"]*")+' "$build_dir/cmake_install.cmake" | grep -oE '"[^"]*"' | tr -d '"')
[ ${#installed[@]} -gt 3 ] || fail "the install takes nothing from the build folder: $build_dir/cmake_install.cmake was not read"
for file in "${installed[@]}"; do
  if grep -qxF "$file" "$work/made"; then
    graph -t commands "$file" | tail -n 1 >"$work/own"
    grep -qxFf "$work/own" "$work/run-commands" ||
      fail "after scripts/run alone the install finds no $file: building ${run_targets[*]} does not make it"
  else
    [ -e "$build_dir/$file" ] || fail "the install takes $file, which neither the build nor configuring makes"
  fi
done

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
