#!/usr/bin/env bash
# Builds the Debian packages with cpack into a temporary folder and checks them as dpkg sees
# them, from the .deb files alone: the exact file lists (no converter library in the main
# package, nothing of the simulator's in a system library folder, no file in both), owners and
# modes, the control fields and the control archive (checksums of every file, maintainer
# scripts), stripped programs without a search path into the build tree, a menu entry whose
# command and icon are in the package, and that the simulator's launcher, run from an unpacked
# tree, starts its own copy of the program on the simulated library beside it.
# Usage: deb_contents.sh BUILD_DIR WITH_REPORT(0|1) CPACK (the cpack of the CMake that
# configured BUILD_DIR)
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../support/shell_helpers.sh"
# The same sorting and messages whatever the caller's locale.
export LC_ALL=C.UTF-8
build=$(readlink -f "$1")
with_report=$2
cpack=$3
work=$(mktemp -d)
cleanup() {
  stop_started
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
main=$(echo "$work"/out/e2010watch_*.deb)
sim=$(echo "$work"/out/e2010watch-sim_*.deb)
[ -f "$main" ] && [ -f "$sim" ] || { ls "$work/out" >&2; fail "the two .deb files were not made"; }

# The data archive's entries: mode, owner, size and path (as it lands on the system).
entries() { dpkg-deb -c "$1" | awk '{print $1, $2, $3, $6}' | sed 's| \./| /|'; }
# Files and links, not folders.
files() { entries "$1" | awk '$1 !~ /^d/ {print $4}' | sort; }
expect_files() {
  local deb=$1
  shift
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
! files "$main" | grep -iq lcomp || fail "the main package holds a converter library"

# Everything belongs to root; folders and programs are 0755, other files 0644 (a library is
# mapped, not run).
for deb in "$main" "$sim"; do
  name=$(basename "$deb")
  while read -r mode owner size path; do
    [ "$owner" = root/root ] || fail "$name: $path belongs to $owner"
    case "$mode:$path" in
      d*) want=drwxr-xr-x ;;
      *:/usr/bin/* | *:/usr/lib/e2010watch-sim/e2010watch) want=-rwxr-xr-x ;;
      *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$name: $path has mode $mode, not $want"
  done < <(entries "$deb")
done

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
  # The file is named as dpkg names a package: name, version, architecture.
  [ "$name" = "$(field "$deb" Package)_$(field "$deb" Version)_$(field "$deb" Architecture).deb" ] ||
    fail "$name: not named after its fields"
  # Installed-Size, in KiB, is at least what the files hold, and at most that with a block of
  # 4 KiB for each entry.
  bytes=$(entries "$deb" | awk '{s += $3} END {print s}')
  count=$(entries "$deb" | wc -l)
  kib=$(field "$deb" Installed-Size)
  [ "$kib" -ge $(((bytes + 1023) / 1024)) ] && [ "$kib" -le $((bytes / 1024 + 4 * count)) ] ||
    fail "$name: Installed-Size $kib KiB for $bytes bytes in $count entries"
done
[ "$(field "$main" Package)" = e2010watch ] || fail "main package name"
[ "$(field "$sim" Package)" = e2010watch-sim ] || fail "simulator package name"
[ "$(field "$main" Suggests)" = e2010watch-sim ] || fail "the main package does not suggest the simulator's"

for deb in "$main" "$sim"; do
  name=$(basename "$deb" .deb)
  dpkg-deb -x "$deb" "$work/$name"
  dpkg-deb -e "$deb" "$work/$name.control"
  # The checksums name every file of the package, and the files are those that were summed.
  diff <(files "$deb" | sed 's|^/||') <(awk '{print $2}' "$work/$name.control/md5sums" | sort) >&2 ||
    fail "$name: md5sums does not list exactly the package's files"
  (cd "$work/$name" && md5sum --quiet -c "../$name.control/md5sums") >&2 ||
    fail "$name: a file differs from its checksum"
  # No maintainer script but those that run ldconfig for a package with a shared object (which
  # does not look into the simulator's folder).
  for script in "$work/$name.control"/*; do
    case $(basename "$script") in
      control | md5sums) ;;
      postinst | postrm)
        ! grep -Ev '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]*ldconfig|fi|)$' \
          "$script" >&2 || fail "$name: $(basename "$script") does more than run ldconfig"
        ;;
      *) fail "$name: an unexpected control file $(basename "$script")" ;;
    esac
  done
done
main_tree=$work/$(basename "$main" .deb)
sim_tree=$work/$(basename "$sim" .deb)
[ ! -e "$main_tree.control/postinst" ] || fail "the main package has a postinst, but no library"

# The programs are stripped and carry no search path into the build tree.
for elf in "$main_tree/usr/bin/e2010watch" "${report[@]/#/$main_tree}" \
           "$sim_tree/usr/lib/e2010watch-sim/e2010watch" "$sim_tree/usr/lib/e2010watch-sim/liblcomp.so"; do
  file -b "$elf" | grep -q '^ELF .*, stripped$' || fail "$elf is not a stripped ELF file"
  ! readelf -d "$elf" | grep -Eq 'R(UN)?PATH' || fail "$elf has a library search path"
done

# The menu entry is valid, and names a program and an icon that the package installs.
desktop="$main_tree/usr/share/applications/e2010watch.desktop"
desktop-file-validate "$desktop" >&2 || fail "desktop entry"
entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_command=$(entry Exec | awk '{print $1}')
[ -n "$exec_command" ] && [ -x "$main_tree/usr/bin/$exec_command" ] ||
  fail "desktop entry: Exec=$(entry Exec) is not a program of the package"
icon=$(entry Icon)
icons=$(files "$main" | grep -E "^/usr/share/icons/hicolor/[^/]+/apps/$icon\.(svg|png)\$" || true)
[ -n "$icon" ] && [ -n "$icons" ] || fail "desktop entry: Icon=$icon is not an icon of the package"

# The launcher, run from the unpacked tree, becomes its own copy of the program (it execs, so the
# process id stays), and that copy maps the simulated library from its own folder.
launcher="$sim_tree/usr/bin/e2010watch-sim"
cd "$work"
QT_QPA_PLATFORM=offscreen "$launcher" >"$work/program.out" 2>&1 &
program_pid=$!
started "$program_pid"
lib="$sim_tree/usr/lib/e2010watch-sim/liblcomp.so"
if ! wait_for 120 grep -qF "$lib" "/proc/$program_pid/maps"; then
  cat "$work/program.out" >&2
  fail "the launcher's program did not load $lib"
fi
exe=$(readlink "/proc/$program_pid/exe")
[ "$exe" = "$sim_tree/usr/lib/e2010watch-sim/e2010watch" ] || fail "the launcher started $exe"
stop_process "$program_pid"
echo "PASS: $(basename "$main") and $(basename "$sim")"
