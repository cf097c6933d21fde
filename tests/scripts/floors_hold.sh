#!/usr/bin/env bash
# The floors hold because the build enforces them: a source that includes a widget header does not
# compile against the engine or the platform library, nor one that includes a Qt Network header against
# the engine, nor one that includes a shell header against the engine, nor one that includes a project
# window header against the shell; the same widget and shell sources compile against the shell library
# and the project window source against the project window library,
# so the probes themselves are sound. An include by a path relative to the file ("../projectwindow/...")
# would get past the include roots, so the sources hold none.
# Inside one library the include root shows every folder of it, and Qt's include root shows every module
# ("<QtWidgets/QWidget>" is found where Qt Widgets is not linked), so the sources are read as well: no
# folder includes a header of a folder above it, and nothing below the shell names a Qt Widgets header
# in any spelling. A small tree of known faults shows that the reading finds each of them.
# Arguments: the build folder, the source folder, Qt Widgets' include folders (separated by ':').
set -euo pipefail
build="$1"
src="$2"
widgets_includes="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The compiler's messages are read, so they are asked for in English whatever the user's language.
export LC_ALL=C.UTF-8
unset LANGUAGE

if found="$(cd "$src" && grep -rEn '#include "\.\./' platform foundation audiobook controls views shell projectwindow)"; then
  fail "an include by a relative path passes by the floors: $found"
fi

floors=(platform foundation audiobook controls views shell projectwindow)
declare -A rank=()
for i in "${!floors[@]}"; do rank[${floors[$i]}]=$i; done

# Qt Widgets' own headers: those of its include folder that Qt Core and Gui do not hold too (a few, such
# as qaction.h, only forward to Qt Gui).
declare -A widget_header=()
IFS=: read -r -a dirs <<<"$widgets_includes"
for dir in "${dirs[@]}"; do
  [ "$(basename "$dir")" = QtWidgets ] || continue
  for header in "$dir"/*; do
    name="$(basename "$header")"
    [ -e "$(dirname "$dir")/QtGui/$name" ] || [ -e "$(dirname "$dir")/QtCore/$name" ] || widget_header[$name]=1
  done
done
[ ${#widget_header[@]} -gt 100 ] || fail "Qt Widgets' headers were not found in '$widgets_includes'"

# Prints "file:line includes name" for each include of a tree's sources that breaks a floor.
misplaced_includes() { # the tree
  (cd "$1" && grep -rEHn '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' \
      --include='*.h' --include='*.cpp' --include='*.c' "${floors[@]}" 2>/dev/null || true) |
    sed -E 's/^([^:]+):([0-9]+):[^<"]*[<"]([^>"]+)[>"].*$/\1\t\2\t\3/' |
    while IFS=$'\t' read -r file line name; do
      [ "$file" = shell/main.cpp ] && continue # the program links every floor
      own="${rank[${file%%/*}]}"
      theirs="${rank[${name%%/*}]:--1}"
      if [ "$theirs" -gt "$own" ]; then
        echo "$file:$line includes $name, a folder above"
      elif [ "$own" -le "${rank[audiobook]}" ] &&
           [[ "$name" == QtWidgets || "$name" == QtWidgets/* || -n "${widget_header[$name]:-}" ]]; then
        echo "$file:$line includes $name, Qt Widgets below the shell"
      fi
    done
}

# The reading itself: each fault of a small tree is found, and nothing else.
sample="$(mktemp -d)"
trap 'rm -rf "$sample"' EXIT
mkdir -p "$sample"/{platform/core,foundation,audiobook,controls,views,shell}
printf '#include <QtWidgets/QWidget>\n' >"$sample/platform/core/A.h"
printf '#include "audiobook/B.h"\n#include <qaction.h>\n#include "platform/core/A.h"\n' >"$sample/foundation/C.cpp"
printf '# include <QtWidgets>\n#include "QtWidgets/QLabel"\n#include <QLabel>\n#include <QImage>\n' >"$sample/audiobook/B.h"
printf '#include "views/D.h"\n#include "foundation/C.h"\n#include <QLabel>\n' >"$sample/controls/E.cpp"
printf '#include "shell/F.h"\n' >"$sample/views/D.h"
printf '#include "projectwindow/G.h"\n' >"$sample/shell/main.cpp"
expected="audiobook/B.h:1 includes QtWidgets, Qt Widgets below the shell
audiobook/B.h:2 includes QtWidgets/QLabel, Qt Widgets below the shell
audiobook/B.h:3 includes QLabel, Qt Widgets below the shell
controls/E.cpp:1 includes views/D.h, a folder above
foundation/C.cpp:1 includes audiobook/B.h, a folder above
platform/core/A.h:1 includes QtWidgets/QWidget, Qt Widgets below the shell
views/D.h:1 includes shell/F.h, a folder above"
got="$(misplaced_includes "$sample" | sort)"
[ "$got" = "$expected" ] || fail "the reading of the sources is unsound: found
$got
instead of
$expected"

found="$(misplaced_includes "$src")"
[ -z "$found" ] || fail "an include breaks the floors inside a library:
$found"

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
