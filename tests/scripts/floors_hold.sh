#!/usr/bin/env bash
# The floors hold because the build enforces them: a source that includes a widget header does not
# compile against the engine or the platform library, nor one that includes a Qt Network header against
# the engine, nor one that includes a shell header against the engine, nor one that includes a project
# window header against the shell; the same widget and shell sources compile against the shell library
# and the project window source against the project window library,
# so the probes themselves are sound. An include by a path relative to the file ("../projectwindow/...")
# would get past the include roots, so the sources hold none.
# Arguments: the build folder, the source folder.
set -euo pipefail
build="$1"
src="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

if found="$(cd "$src" && grep -rEn '#include "\.\./' platform foundation audiobook controls views shell projectwindow)"; then
  fail "an include by a relative path passes by the floors: $found"
fi

out="$(cmake --build "$build" --target lyrwell_floor_probe_shell 2>&1)" ||
  fail "the widget probe does not build against the shell library: $out"
out="$(cmake --build "$build" --target lyrwell_floor_probe_shell_shell 2>&1)" ||
  fail "the shell probe does not build against the shell library: $out"
out="$(cmake --build "$build" --target lyrwell_floor_probe_projectwindow_projectwindow 2>&1)" ||
  fail "the project window probe does not build against the project window library: $out"

expect_refused() { # target, header the compiler must not find
  local out
  if out="$(cmake --build "$build" --target "$1" 2>&1)"; then
    fail "$1 built: $2 reached a floor below its own"
  fi
  grep -q "$2: No such file or directory" <<<"$out" || fail "$1 failed for another reason than $2: $out"
}
expect_refused lyrwell_floor_probe_engine QWidget
expect_refused lyrwell_floor_probe_platform QWidget
expect_refused lyrwell_floor_probe_engine_network QNetworkAccessManager
expect_refused lyrwell_floor_probe_engine_shell shell/TAVOApplication.h
expect_refused lyrwell_floor_probe_shell_projectwindow projectwindow/LYRAudioBookController.h
echo "floors hold"
