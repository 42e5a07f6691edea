#!/usr/bin/env bash
# The event hooks of the Windows program without a window, under Wine and without a display: a
# .cmd file run through cmd.exe for each event of a run of --for 5s with blocks saved hears the
# run's start and stop and every saved block in the calls' counts, each with the file's full
# path; a .cmd that fails is told once on standard output and the run goes on.
# Usage: hooks_under_wine.sh PROGRAM.exe
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/wine_x.sh"
exe=$(readlink -f "$1")
work=$(mktemp -d)
cleanup() {
  end_private_prefix
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in out.txt err.txt calls.txt out/trd.log; do [ -f "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }; done
  exit 1
}

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# A Wine prefix of our own: its wineserver, started here without a display, serves no other test.
private_prefix "$work/wine" || fail "no Wine prefix"
# The folder as the Windows program names it.
winpath() { echo "Z:$(echo "$1" | tr '/' '\\')"; }

mkdir -p "$work/out"
cd "$work"
run() { timeout 300 wine "$exe" "$@" >"$work/out.txt" 2>"$work/err.txt" && code=0 || code=$?; }

# Each call appends its variables, then "--" (each command redirected on its own: Wine's cmd.exe
# does not redirect a bracketed group).
printf '@echo off\r\nchcp 65001 >NUL\r\nset E2010_>>"%%~dp0calls.txt"\r\necho -->>"%%~dp0calls.txt"\r\n' \
  >"$work/hook.cmd"
export ADCSIM_ZERO_RATE=0.3
run --no-window --folder "$(winpath "$work/out/")" --for 5s --on-event "$(winpath "$work/hook.cmd")"
[ "$code" -eq 0 ] || fail "exit code $code"
[ ! -s "$work/err.txt" ] || fail "standard error is not empty"
tr -d '\r' <"$work/calls.txt" >"$work/calls"
events=$(awk -F= '/^E2010_EVENT=/ { print $2 }' "$work/calls")
[ "$(echo "$events" | head -1)" = run-started ] || fail "the first call is not run-started"
[ "$(echo "$events" | tail -1)" = run-stopped ] || fail "the last call is not run-stopped (it was waited for)"
grep -qx 'E2010_MESSAGE=Stop Trd: the --for time of 5s is over' "$work/calls" || fail "run-stopped's line"
grep -q '^E2010_STATUS=Idle | Blocks: ' "$work/calls" || fail "the status area at the stop"
# Every saved block is counted in a block-saved call, whose file the log names, in full.
log="$work/out/trd.log"
saved=$(grep -c 'data recorded to' "$log" || true)
[ "$saved" -ge 1 ] || fail "no block saved"
counted=$(awk -F= '/^E2010_EVENT=/ { e = $2 } /^E2010_COUNT=/ { c = $2 }
  /^--$/ { if (e == "block-saved") s += c; e = ""; c = 0 } END { print s + 0 }' "$work/calls")
[ "$counted" -eq "$saved" ] || fail "$saved blocks saved, $counted counted in the calls"
awk -F= '/^E2010_FILE=./ { print substr($0, 12) }' "$work/calls" | while IFS= read -r file; do
  grep -qF "data recorded to $file"$'\r' "$log" || fail "a call's file the log does not name: $file"
done
calls=$(grep -c '^--$' "$work/calls")
summary="$saved blocks saved, told in $calls calls"

# A .cmd that fails: told once, the run goes on.
printf '@echo off\r\nexit /b 3\r\n' >"$work/fail.cmd"
rm -rf "$work/out" && mkdir -p "$work/out"
run --no-window --folder "$(winpath "$work/out/")" --for 4s --on-event "$(winpath "$work/fail.cmd")"
[ "$code" -eq 0 ] || fail "exit code $code with a failing hook"
told="Hook \"$(winpath "$work/fail.cmd")\" exited with code 3 for run-started"
[ "$(grep -cF "  $told" "$work/out.txt")" -eq 1 ] || fail "not told once on a line of its own"
tail -1 "$work/out.txt" | grep -qF " | $told" || fail "the status area at the end"
grep -q "ZeroCount" "$log" || fail "the run did not go on"
[ ! -s "$work/err.txt" ] || fail "standard error is not empty"

echo "PASS: $summary"
