#!/usr/bin/env bash
# Builds the Debian packages with cpack into a temporary folder and checks them as dpkg sees
# them: the exact file lists (no converter library in the main package, nothing of the
# simulator's in a system library folder, no file in both), the control fields, the menu entry,
# and that the simulator's launcher, run from an unpacked tree, starts its own copy of the
# program on the simulated library beside it.
# Usage: deb_contents.sh BUILD_DIR WITH_REPORT(0|1)
set -euo pipefail
build=$(readlink -f "$1")
with_report=$2
work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
main=$(echo "$work"/out/e2010watch_*.deb)
sim=$(echo "$work"/out/e2010watch-sim_*.deb)
[ -f "$main" ] && [ -f "$sim" ] || { ls "$work/out" >&2; fail "the two .deb files were not made"; }

# Files and links, not folders, as they would land on the system.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort; }
expect_files() {
  local deb=$1; shift
  diff <(printf '%s\n' "$@" | sort) <(files "$deb") >&2 || fail "files of $(basename "$deb")"
}
report=()
[ "$with_report" = 1 ] && report=(/usr/bin/e2010report)
expect_files "$main" /usr/bin/e2010watch "${report[@]}" \
  /usr/share/applications/e2010watch.desktop \
  /usr/share/icons/hicolor/scalable/apps/e2010watch.svg \
  /usr/share/doc/e2010watch/README.md
expect_files "$sim" /usr/bin/e2010watch-sim \
  /usr/lib/e2010watch-sim/e2010watch /usr/lib/e2010watch-sim/liblcomp.so \
  /usr/share/doc/e2010watch-sim/README.md
files "$main" | grep -iq lcomp && fail "the main package holds a converter library"

# Control fields: dpkg-shlibdeps named the runtime packages of both (each has the program).
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$main" "$sim"; do
  name=$(basename "$deb")
  for f in Maintainer Description; do
    [ -n "$(field "$deb" $f)" ] || fail "$name: no $f"
  done
  [ "$(field "$deb" Section)" = electronics ] || fail "$name: section"
  [ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "$name: architecture"
  field "$deb" Version | grep -Eq '^[0-9]+\.[0-9]+\.[0-9]+-[0-9]+$' || fail "$name: version"
  for dep in libqt6widgets6 libqt6core6 libstdc++6 libc6; do
    field "$deb" Depends | tr ',' '\n' | awk '{print $1}' | grep -qxF "$dep" ||
      fail "$name: does not depend on $dep"
  done
  # A summary line and a longer text under it.
  [ "$(field "$deb" Description | wc -l)" -ge 3 ] || fail "$name: no long description"
done
[ "$(field "$main" Package)" = e2010watch ] || fail "main package name"
[ "$(field "$sim" Package)" = e2010watch-sim ] || fail "simulator package name"

dpkg-deb -x "$main" "$work/main"
dpkg-deb -x "$sim" "$work/sim"

# The menu entry is valid and names what the package installs.
desktop="$work/main/usr/share/applications/e2010watch.desktop"
desktop-file-validate "$desktop" >&2 || fail "desktop entry"
grep -qx 'Exec=e2010watch' "$desktop" || fail "desktop entry: Exec"
grep -qx 'Icon=e2010watch' "$desktop" || fail "desktop entry: Icon"

# The installed programs carry no search path into the build tree.
for elf in "$work/main/usr/bin/e2010watch" "$work/sim/usr/lib/e2010watch-sim/e2010watch"; do
  readelf -d "$elf" | grep -Eq 'R(UN)?PATH' && fail "$elf has a library search path"
done

# The launcher, run from the unpacked tree, becomes its own copy of the program (it execs, so the
# process id stays), and that copy maps the simulated library from its own folder.
launcher="$work/sim/usr/bin/e2010watch-sim"
[ -x "$launcher" ] || fail "the launcher is not executable"
grep -q '/\.\./lib/e2010watch-sim/e2010watch"' "$launcher" || fail "the launcher's target path"
cd "$work"
QT_QPA_PLATFORM=offscreen "$launcher" >"$work/program.out" 2>&1 &
program_pid=$!
lib="$work/sim/usr/lib/e2010watch-sim/liblcomp.so"
if ! wait_for 120 grep -qF "$lib" "/proc/$program_pid/maps"; then
  cat "$work/program.out" >&2
  fail "the launcher's program did not load $lib"
fi
exe=$(readlink "/proc/$program_pid/exe")
[ "$exe" = "$work/sim/usr/lib/e2010watch-sim/e2010watch" ] || fail "the launcher started $exe"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
echo "PASS: $(basename "$main") and $(basename "$sim")"
