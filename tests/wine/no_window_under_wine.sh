#!/usr/bin/env bash
# The Windows program without a window, under Wine and without a display: a run of --for 3s on
# the simulated converter beside it writes a framed thread log, prints the status area on its
# redirected standard output and ends with exit code 0; Ctrl+C on its console stops a longer run
# with the closing lines; a second copy on the folder of a running one ends with 4 and the lock's
# refusal; bad options end with 2 and the usage, a folder that cannot be used with 4 and the box's
# text; a folder typed without its backslash is said to be one. Usage:
# no_window_under_wine.sh PROGRAM.exe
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
  for f in out.txt err.txt tty.txt out/trd.log; do [ -f "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }; done
  exit 1
}

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# A Wine prefix of our own: its wineserver, started here without a display, serves no other test.
private_prefix "$work/wine" || fail "no Wine prefix"
# The folder as the Windows program names it.
winpath() { echo "Z:$(echo "$1" | tr '/' '\\')"; }

mkdir -p "$work/out"
cd "$work"
# The time limit only ends a program that hangs; the run itself ends after 3 s.
run() { timeout 300 wine "$exe" "$@" >"$work/out.txt" 2>"$work/err.txt" && code=0 || code=$?; }

run --no-window --folder "$(winpath "$work/out/")" --for 3s
[ "$code" -eq 0 ] || fail "exit code $code"
log="$work/out/trd.log"
[ "$(grep -c $'\r$' "$log")" -eq "$(wc -l <"$log")" ] || fail "a line without CR LF"
cut -c27- "$log" | tr -d '\r' >"$work/messages"
head -3 "$work/messages" | diff - <(printf '\n*** THREAD CREATED.\n\n') >/dev/null || fail "creation lines"
tail -3 "$work/messages" | diff - <(printf '\n*** DESTROYING THREAD.\n\n') >/dev/null || fail "closing lines"
grep -q "ZeroCount OK" "$log" || fail "no block was checked"
summary="$(wc -l <"$log") log lines, $(grep -c 'ZeroCount OK' "$log") blocks checked in 3 s"
# Standard output: the values used, the status area in one line, the stop, the status after it;
# between them the status line of a new minute of the clock, if the run saw one begin.
out="$work/out.txt"
lines=$(wc -l <"$out")
[ "$lines" -eq 4 ] || [ "$lines" -eq 5 ] || fail "four or five lines expected on standard output"
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  '
[ "$(grep -cE "$stamp" "$out")" -eq "$lines" ] || fail "a line without its time stamp"
sed -n 1p "$out" | grep -qF "Start Trd: folder \"$(winpath "$work/out/")\", threshold 3, interval 2000 ms, no auto restart, for 3s" ||
  fail "the values used"
sed -n 2p "$out" | grep -qE "${stamp}Running 00:00:00 \| Blocks: .* \| Library: simulated converter, " ||
  fail "the status area at the start"
[ "$lines" -eq 4 ] || sed -n 3p "$out" | grep -qE "${stamp}Running 00:00:0[0-9] \| Blocks: " ||
  fail "the status area of a new minute"
tail -2 "$out" | head -1 | grep -qE "${stamp}Stop Trd: the --for time of 3s is over$" || fail "the stop"
tail -1 "$out" | grep -qE "${stamp}Idle \| Blocks: [1-9][0-9]* checked" || fail "the status area after the stop"
[ ! -s "$work/err.txt" ] || fail "standard error is not empty"

# Ctrl+C in the console it was started from: a pseudo-terminal (script), whose ^C Wine's console
# turns into the console's Ctrl+C event; the program is in the middle of a run of an hour. script
# starts its command through $SHELL, or /bin/sh when that is unset: the shell is replaced by the
# program, or a shell such as dash, which waits for it, would end itself by the SIGINT afterwards
# and report 130 for the program's 0.
rm -f "$log"
{
  wait_for 120 grep -q "ZeroCount" "$log" || true
  printf '\003'
  # Standard input stays open until the program has ended.
  wait_for 120 grep -q "DESTROYING THREAD" "$log" || true
} | timeout 300 script -qfec "exec wine '$exe' --no-window --folder '$(winpath "$work/out/")' --for 1h" \
  /dev/null >"$work/tty.txt" 2>&1 && code=0 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after Ctrl+C"
grep -aq "Stop Trd: Ctrl+C" "$work/tty.txt" || fail "no stop by Ctrl+C on the console"
cut -c27- "$log" | tr -d '\r' | tail -3 | diff - <(printf '\n*** DESTROYING THREAD.\n\n') >/dev/null ||
  fail "closing lines after Ctrl+C"

# A second copy while a first runs on the folder: the log's handles share writing with the
# flusher's, and the byte-range lock alone keeps the second writer out. The first runs on to its
# end.
rm -f "$log"
timeout 300 wine "$exe" --no-window --folder "$(winpath "$work/out/")" --for 30s \
  >"$work/first.txt" 2>&1 &
first=$!
wait_for 120 grep -q "Data read" "$log" || fail "the first copy does not run"
run --no-window --folder "$(winpath "$work/out/")" --for 3s
[ "$code" -eq 4 ] || fail "exit code $code for a second copy"
grep -qF "Cannot open file \"$(winpath "$work/out/")trd.log\": it is in use by another worker or another copy of the program." \
  "$work/err.txt" || fail "the second copy's refusal"
wait "$first" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code of the first copy"
grep -q "Stop Trd: the --for time of 30s is over" "$work/first.txt" || fail "the first copy's end"
[ "$(grep -c 'THREAD CREATED' "$log")" -eq 1 ] || fail "a second worker wrote to the log"

run --no-window --folder "$(winpath "$work/out/")" --for 3x
[ "$code" -eq 2 ] || fail "exit code $code for a bad duration"
grep -q "^e2010watch: --for 3x: not a duration" "$work/err.txt" || fail "the bad duration's line"
grep -q "^Usage: e2010watch" "$work/err.txt" || fail "no usage after a bad option"

missing="$(winpath "$work/missing/")"
run --no-window --folder "$missing" --for 3s
[ "$code" -eq 4 ] || fail "exit code $code for a folder that cannot be used"
grep -qF "Cannot open file \"${missing}trd.log\": " "$work/err.txt" || fail "the box's text"

# A folder typed without its trailing backslash: the files go beside it by the prefix rule, and
# the run says so on standard error and in its state line.
folder="$(winpath "$work/out")"
run --no-window --folder "$folder" --for 2s
[ "$code" -eq 0 ] || fail "exit code $code for a folder without its backslash"
grep -qF "e2010watch: \"$folder\" is a folder; the files will go beside it as \"${folder}trd.log\" and \"${folder}<time>.dat\"; type \"$folder\\\" to put them inside" "$work/err.txt" ||
  fail "no word of the folder on standard error"
sed -n 2p "$work/out.txt" | grep -qF "Running 00:00:00; \"$folder\" is a folder: files go beside it, as \"${folder}trd.log\" | Blocks: " ||
  fail "no word of the folder in the state line"
[ -f "$work/outtrd.log" ] || fail "the log is not beside the folder"

echo "PASS: $summary"
