#!/usr/bin/env bash
# `cmake --install --strip` into a fresh prefix gives what a desktop and a packager expect: the program and
# its error reporter (where the program looks for it), both stripped, a desktop entry and metadata that
# the desktop's validators accept (the metadata's release is the information list's version), and the
# icon at each of the theme's sizes, and nothing else (the bundle is compiled in). The
# installed program starts on the offscreen platform and reads its bundle: the information list names
# its user defaults and temporary folder and gives the build it records when launching has finished. One
# that cannot make its temporary folder starts the installed reporter, which says so.
# Arguments: the build folder, the bundle identifier, name and version, then the icon sizes (and
# "scalable" where the bundle has a drawing of its icon).
set -euo pipefail
build="$1"
id="$2"
name="$3"
version="$4"
shift 4
sizes=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

work="$(mktemp -d)"
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
"${CMAKE_COMMAND:-cmake}" --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
  fail "cmake --install --strip failed: $(cat "$work/install.log")"

# The tree, file by file.
expected=(bin/lyrwell libexec/lyrwell/lyrwell-error-reporter "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml")
for size in "${sizes[@]}"; do
  if [ "$size" = scalable ]; then expected+=("share/icons/hicolor/scalable/apps/$id.svg")
  else expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); fi
done
got="$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)"
want="$(printf '%s\n' "${expected[@]}" | sort)"
[ "$got" = "$want" ] || fail "the installed tree holds
$got
instead of
$want"
[ -x "$prefix/bin/lyrwell" ] && [ -x "$prefix/libexec/lyrwell/lyrwell-error-reporter" ] || fail "a program is not executable"
# Stripped: no symbol table and no debug information is left.
for program in bin/lyrwell libexec/lyrwell/lyrwell-error-reporter; do
  readelf --section-headers --wide "$prefix/$program" >"$work/sections" || fail "$program is no ELF file"
  sections="$(grep -oE '\.(symtab|debug_[a-z_]+)' "$work/sections" | sort -u | tr '\n' ' ' || true)"
  [ -z "$sections" ] || fail "$program is not stripped: it holds $sections"
done

desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
# The validators' remarks are read, so they are asked for in one language whatever the user's.
validate() { LC_ALL=C.UTF-8 LANGUAGE= "$@"; }
out="$(validate desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate refuses the entry: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
out="$(validate appstreamcli validate --pedantic --no-net "$metainfo" 2>&1)" || fail "appstreamcli refuses the metadata: $out"
# Even the pedantic remarks are met, but one: the component is named after the bundle identifier, which
# also names the user defaults and the temporary folders, so its capitals stay.
remarks="$(grep -E '^[EWIP]: ' <<<"$out" | grep -v ': cid-contains-uppercase-letter ' || true)"
[ -z "$remarks" ] || fail "appstreamcli remarks on the metadata: $remarks"
# The metadata, the desktop entry and the icons together, as a software centre reads them.
out="$(validate appstreamcli validate-tree --no-net "$prefix" 2>&1)" || fail "appstreamcli refuses the tree: $out"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(sed -n 1p "$desktop")" = "[Desktop Entry]" ] || fail "the entry does not begin with its group"
[ "$(key Type)" = Application ] || fail "Type=$(key Type)"
[ "$(key Name)" = "$name" ] || fail "Name=$(key Name), not the bundle's name $name"
[ -n "$(key GenericName)" ] && [ -n "$(key Comment)" ] || fail "the entry has no generic name or comment"
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon), not the installed icon $id"
[ "$(key Categories)" = "AudioVideo;Audio;" ] || fail "Categories=$(key Categories)"
# Project packages are folders: they are handed over as paths.
[ "$(key Exec)" = "lyrwell %F" ] || fail "Exec=$(key Exec) does not take project packages"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata is not the component $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata names no desktop entry"
grep -q "<binary>lyrwell</binary>" "$metainfo" || fail "the metadata names no program"
# The release is the version the program shows: its information list's, as compiled in.
short="$(tr -d ' \t\n' <"$build/bundle/Info.plist" | sed -n 's|.*<key>CFBundleShortVersionString</key><string>\([^<]*\)</string>.*|\1|p')"
[ -n "$short" ] || fail "the information list in $build/bundle holds no short version"
releases="$(grep -oE '<release [^>]*>' "$metainfo" || true)"
[ "$(wc -l <<<"$releases")" -eq 1 ] && [[ "$releases" == *"version=\"$short\""* ]] &&
  [[ "$releases" =~ date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\" ]] ||
  fail "the metadata's release '$releases' is not the version $short with its date"

# Each icon is a PNG of its size (width and height are the big-endian words after the signature).
for size in "${sizes[@]}"; do
  [ "$size" = scalable ] && continue
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  read -r -a bytes <<<"$(od -An -v -tu1 -N24 "$icon" | tr '\n' ' ')"
  [ "${bytes[*]:0:8}" = "137 80 78 71 13 10 26 10" ] || fail "$icon is no PNG"
  width=$(( (bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19] ))
  height=$(( (bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23] ))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

# The installed program, started as a desktop would, in a home of its own and without a display: with a
# runtime folder that only its user may enter, as a session's is, and a temporary folder of this test's.
home="$work/home"
mkdir -p "$home" "$work/tmp"
mkdir -m 700 "$work/run"
run=(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" XDG_MUSIC_DIR="$home/Music"
  QT_QPA_PLATFORM=offscreen)
"${run[@]}" "$prefix/bin/lyrwell" </dev/null >"$work/app.log" 2>&1 &
app=$!
defaults="$home/config/lyrwell/$id.plist"
# Launching is over once it has been counted in the user defaults (written whole, by a rename).
for ((i = 0; i < 1200; i++)); do
  grep -q '<key>useCount</key>' "$defaults" 2>/dev/null && break
  kill -0 "$app" 2>/dev/null || fail "the installed program ended while launching: $(cat "$work/app.log")"
  sleep 0.05
done
grep -q '<key>useCount</key>' "$defaults" 2>/dev/null || fail "the installed program did not finish launching in a minute"
kill -0 "$app" 2>/dev/null || fail "the installed program ended after launching: $(cat "$work/app.log")"
tr -d ' \t\n' <"$defaults" | grep -q "<key>highestBundleVersion</key><string>$version</string>" ||
  fail "the launch did not record the bundle's version $version: $(cat "$defaults")"
compgen -G "$home/data/*/Temporary Items/$id-$app-*" >/dev/null || fail "no temporary folder named after the bundle"
kill "$app"
wait "$app" 2>/dev/null || true
app=""

# Where the temporary folder cannot be made, the program exits at once with status 0 and the reporter
# it starts (which holds the standard error stream until it ends) prints the failure.
touch "$home/blocked"
set +e
"${run[@]}" XDG_DATA_HOME="$home/blocked/data" "$prefix/bin/lyrwell" </dev/null 2>&1 >/dev/null | timeout 60 cat >"$work/reporter.log"
statuses=("${PIPESTATUS[@]}")
set -e
[ "${statuses[0]}" -eq 0 ] || fail "the program ended with ${statuses[0]}, not 0, without its temporary folder"
[ "${statuses[1]}" -eq 0 ] || fail "the reporter did not end within a minute"
grep -qF "$name can't be opened because its temporary folder can't be created." "$work/reporter.log" ||
  fail "the installed reporter did not report: $(cat "$work/reporter.log")"
echo "ok"
