#!/usr/bin/env bash
# Starts the Windows program under Wine on a private X display, types an output folder, clicks
# Start Trd, waits for the worker to read the simulated converter, clicks Stop Trd, closes the
# window, and checks the thread log it wrote. Usage: program_under_wine.sh PROGRAM.exe
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/wine_x.sh"
exe=$(readlink -f "$1")
work=$(mktemp -d)
cleanup() {
  end_private_prefix
  stop_started
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  wine_report "$work/wine.out"
  [ -f "$work/out/trd.log" ] && cat "$work/out/trd.log" >&2
  exit 1
}

# A Wine prefix and a display of our own.
private_prefix "$work/wine" || fail "no Wine prefix"
start_display
[ -n "$xvfb_pid" ] || fail "no X display could be started"

mkdir -p "$work/out"
cd "$work"
wine "$exe" >"$work/wine.out" 2>&1 &
wine_pid=$!
started "$wine_pid"
wait_window "$wine_pid" '^Form1$' 120 || fail "the window did not appear"
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

# The folder edit (0,8 257x21): "R:\" replaced with our folder, as Wine names it.
folder="Z:$(echo "$work/out/" | tr '/' '\\')"
why=$(enter_text "$win" 128 18 120x12+3+12 "$folder") || fail "the folder: $why"
click 40 108     # Start Trd
wait_for 60 grep -q "ZeroCount OK" "$work/out/trd.log" || fail "no block was checked"
click 40 140     # Stop Trd
wait_for 60 grep -q "DESTROYING THREAD" "$work/out/trd.log" || fail "the worker did not stop"

keys_until_end "$win" alt+F4 "$wine_pid" 60 || fail "the program did not end"
reap "$wine_pid" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"

log="$work/out/trd.log"
# Every line ends in CR LF.
[ "$(grep -c $'\r$' "$log")" -eq "$(wc -l <"$log")" ] || fail "a line without CR LF"
msgs="$work/messages"
cut -c27- "$log" | tr -d '\r' >"$msgs"
head -3 "$msgs" | diff - <(printf '\n*** THREAD CREATED.\n\n') >/dev/null || fail "creation lines"
tail -3 "$msgs" | diff - <(printf '\n*** DESTROYING THREAD.\n\n') >/dev/null || fail "closing lines"
grep -q "^ADC RESTART$" "$msgs" || fail "no converter start"
stamps=$(grep -cE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}   ' "$log")
[ "$stamps" -eq "$(wc -l <"$log")" ] || fail "a line without the time stamp pattern"
echo "PASS: $(wc -l <"$log") log lines, $(grep -c 'ZeroCount OK' "$log") blocks checked"
