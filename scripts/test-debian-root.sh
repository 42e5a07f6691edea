#!/usr/bin/env bash
# Installs the Debian packages into a fresh Debian root made with debootstrap (the host's
# release, packages from the Debian mirror, without recommended packages, so that the packages'
# own Depends must be enough) and runs the programs there:
#   - the plain e2010watch, with no converter library installed, shows the library error box and
#     ends with exit code 0 (e2010watch-sim being installed changes nothing);
#   - e2010watch-sim starts with Qt's offscreen platform on the simulated library of its own
#     folder;
#   - a stand-in for the maker's library (a copy of the simulator) in the system's library
#     folder is what the plain e2010watch then loads, while e2010watch-sim keeps its own;
#   - e2010watch-sim under an X server inside the root, driven with xdotool from the keyboard:
#     Start Trd, blocks checked, Stop Trd; the thread log it wrote is printed;
#   - e2010report --json on that folder, if the package has e2010report.
# Slow (a few minutes, mostly debootstrap); CI does not run it. Needs root and the mirror.
# Environment: DEBIAN_MIRROR, DEBIAN_SECURITY_MIRROR to use other mirrors; REPORT_FIXTURE, a
# folder for e2010report instead of the one just written; KEEP_ROOT=1 leaves the root in
# /var/tmp for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/support/shell_helpers.sh
scripts/deps.sh --debian-root
scripts/build.sh

suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
arch_libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
work=$(mktemp -d /var/tmp/e2010watch-root.XXXXXX)
root=$work/root
mounts=()

cleanup() {
  local i
  stop_started
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  if [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "root kept: $root"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
# Whether process $1 (seen from here) has a file mapped whose path inside the root is $2.
maps() { grep -q " $root$2\$" "/proc/$1/maps"; }

step "packages (cpack)"
(cd build && cpack -G DEB -B "$work/debs") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
(cd "$work/debs" && ls -1 ./*.deb)

step "debootstrap --variant=minbase $suite ($mirror)"
start=$SECONDS
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -30 "$work/debootstrap.log"; fail "debootstrap"; }
echo "root made in $((SECONDS - start)) s"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount --bind /dev "$root/dev" && mounts+=("$root/dev")

step "apt-get install --no-install-recommends ./e2010watch*.deb xvfb xdotool"
mkdir "$root/tmp/debs"
cp "$work"/debs/*.deb "$root/tmp/debs/"
debs=$(cd "$root" && ls tmp/debs/*.deb | sed 's|^|/|')
start=$SECONDS
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
# shellcheck disable=SC2086
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  $debs xvfb xdotool >>"$work/apt.log" 2>&1 || { tail -40 "$work/apt.log"; fail "apt-get install"; }
echo "installed in $((SECONDS - start)) s"
in_root dpkg-query -W e2010watch e2010watch-sim
for elf in /usr/bin/e2010watch /usr/lib/e2010watch-sim/e2010watch \
           /usr/lib/e2010watch-sim/liblcomp.so; do
  ! in_root ldd "$elf" | grep 'not found' || fail "$elf: a library its package does not bring"
done
echo "every library the programs link is installed"
in_root find / -xdev -name 'liblcomp*' -print | sed 's/^/converter library in the root: /'

step "e2010watch-sim, offscreen"
mkdir -p "$root/root/out"
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
  sh -c 'cd /root/out && exec e2010watch-sim' >"$work/offscreen.out" 2>&1 &
pid=$!
started "$pid"
wait_for 60 maps "$pid" /usr/lib/e2010watch-sim/liblcomp.so ||
  { cat "$work/offscreen.out"; fail "e2010watch-sim did not load its simulated library"; }
echo "e2010watch-sim runs $(readlink "/proc/$pid/exe" | sed "s|^$root||")" \
  "with /usr/lib/e2010watch-sim/liblcomp.so"
stop_process "$pid"

step "an X server inside the root"
chroot "$root" env -i PATH=/usr/bin:/bin Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp \
  3>"$work/display" >"$work/xvfb.out" 2>&1 &
started "$!"
wait_for 30 grep -q . "$work/display" || { cat "$work/xvfb.out"; fail "Xvfb did not start"; }
display=":$(head -1 "$work/display")"
echo "Xvfb on $display"
x() { in_root DISPLAY="$display" "$@"; }
# Starts the command in /root/out on the display; sets pid.
x_program() {
  chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$display" \
    sh -c 'cd /root/out && exec "$@"' sh "$@" >>"$work/x-programs.out" 2>&1 &
  pid=$!
  started "$pid"
}

# Prints the id of the program's visible window titled $1. The titles are compared here: xdotool's
# --name pattern does not match Cyrillic titles in the bare root.
window_named() {
  local w
  for w in $(x xdotool search --onlyvisible --class e2010watch 2>/dev/null); do
    [ "$(x xdotool getwindowname "$w")" = "$1" ] && echo "$w" && return 0
  done
  return 1
}

step "e2010watch without a converter library"
x_program e2010watch
wait_for 60 window_named "Ошибка запуска" ||
  { cat "$work/x-programs.out"; fail "no library error box"; }
box=$(window_named "Ошибка запуска")
! window_named Form1 || fail "the window appeared without a library"
echo "the error box \"Ошибка запуска\" is up; no window"
# No window manager here: the keyboard follows the pointer.
x xdotool mousemove --window "$box" 20 20
x xdotool key Return
wait_for 30 gone "$pid" || fail "e2010watch did not end after the error box"
reap "$pid" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
echo "e2010watch ended with exit code 0"

step "a stand-in for the maker's library in $arch_libdir"
cp "$root/usr/lib/e2010watch-sim/liblcomp.so" "$root$arch_libdir/liblcomp.so"
for program in e2010watch e2010watch-sim; do
  case $program in
    e2010watch) want=$arch_libdir/liblcomp.so ;;
    *) want=/usr/lib/e2010watch-sim/liblcomp.so ;;
  esac
  chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
    sh -c 'cd /root/out && exec "$0"' "$program" >>"$work/offscreen.out" 2>&1 &
  pid=$!
  started "$pid"
  wait_for 60 maps "$pid" "$want" || fail "$program did not load $want"
  echo "$program loads $want"
  stop_process "$pid"
done
rm "$root$arch_libdir/liblcomp.so"

step "e2010watch-sim under X: Start Trd, Stop Trd"
log=$root/root/out/trd.log
x_program env ADCSIM_ZERO_RATE=0.3 e2010watch-sim
wait_for 60 window_named Form1 || { cat "$work/x-programs.out"; fail "the window did not appear"; }
win=$(window_named Form1)
# The keyboard, as an operator without a mouse: the focus starts in the folder edit, Tab moves it
# to Start Trd. Starting disables Start Trd and the edits before it enables the worker's buttons,
# so the focus goes round to the folder edit again, and Tab then reaches Stop Trd. No window
# manager here: the window is given the focus, and the pointer is put over it.
x timeout 30 xdotool windowfocus --sync "$win" || fail "the window did not take the focus"
x xdotool mousemove --window "$win" 4 4
x xdotool key Tab space  # Start Trd
wait_for 60 grep -q "ZeroCount OK" "$log" || fail "no block was checked"
wait_for 60 bash -c "ls '$root/root/out/' | grep -q '\.dat$'" || fail "no block file was written"
x xdotool key Tab space  # Stop Trd
wait_for 60 grep -q "DESTROYING THREAD" "$log" || fail "the worker did not stop"
stop_process "$pid"  # no window manager here to close the window as an operator would
echo "trd.log ($(wc -l <"$log") lines; first and last 12):"
head -12 "$log" | tr -d '\r'
echo "..."
tail -12 "$log" | tr -d '\r'
echo "block files: $(ls "$root/root/out" | grep -c '\.dat$')"

# The folder just written, or REPORT_FIXTURE (a folder here) copied into the root.
fixture=/root/out/
if [ -n "${REPORT_FIXTURE:-}" ]; then
  cp -r "$REPORT_FIXTURE" "$root/root/fixture"
  fixture=/root/fixture/
fi
step "e2010report --json $fixture"
if in_root sh -c 'command -v e2010report' >/dev/null; then
  in_root e2010report --json "$fixture" >"$work/report.json" || fail "e2010report exit code $?"
  python3 -m json.tool "$work/report.json" >/dev/null || fail "e2010report printed no JSON"
  head -c 2000 "$work/report.json"
  echo
else
  echo "SKIP: the e2010watch package has no e2010report (not built in this tree yet)"
fi

echo "PASS: the packages install into a fresh $suite root and run there"
