#!/usr/bin/env bash
# The plot of the last saved block in the Windows program, under Wine on a private X display, on
# a simulated converter whose every block carries a run of zeros: before a run the plot is an
# empty frame; after a run that saved blocks and was stopped, screenshots of the window (ImageMagick's
# import) show the warning colour where the zero runs of the last saved file lie, and nowhere
# else in the plot. Usage: plot_under_wine.sh PROGRAM.exe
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
fail() { echo "FAIL: $*" >&2; wine_report "$work/wine.out"; exit 1; }

# The plot's colours, as platform/Forms.h and platform/Plot.h give them.
warning="#B01C1C" frame="#707070" signal="#1F4E79"

# Looks at a screenshot: prints "colours W S" (pixels of the warning and the signal colour in the
# whole picture), and, when the warning colour marks a plot, "area WIDTH" and "marks X ..." (the
# marked pixel columns of the area along its middle row, from the area's left edge). The marks
# run the area's whole height, so the warning colour's rows give the area's middle row; the frame
# is found from there to the left and to the right.
look() {
  convert "$1" -depth 8 txt:- | awk -v warning="$warning" -v frame="$frame" -v signal="$signal" '
    /^#/ { next }
    {
      split($1, xy, /[,:]/)
      x = xy[1] + 0; y = xy[2] + 0
      c = $3
      pixel[x "," y] = c
      if (c == warning) {
        ++warnings
        if (top == "" || y < top) top = y
        if (bottom == "" || y > bottom) bottom = y
        if (left == "" || x < left) left = x
        if (right == "" || x > right) right = x
      }
      if (c == signal) ++signals
    }
    END {
      printf "colours %d %d\n", warnings, signals
      if (warnings == 0) exit
      row = int((top + bottom) / 2)
      for (l = left; l >= 0 && pixel[l "," row] != frame; --l) {}
      for (r = right; (r "," row) in pixel && pixel[r "," row] != frame; ++r) {}
      if (l < 0 || !((r "," row) in pixel)) exit
      printf "area %d\nmarks", r - l - 1
      for (x = l + 1; x < r; ++x) if (pixel[x "," row] == warning) printf " %d", x - l - 1
      printf "\n"
    }'
}

# The zero runs of a block file, one "POSITION LENGTH" line each, after a line "samples N".
runs_of() {
  od -An -v -td2 -w2 "$1" | awk '
    { v = $1 + 0
      if (v == 0 && !inrun) { start = NR - 1; inrun = 1 }
      if (v != 0 && inrun) { runs[++n] = start " " (NR - 1 - start); inrun = 0 } }
    END {
      if (inrun) runs[++n] = start " " (NR - start)
      print "samples", NR
      for (k = 1; k <= n; ++k) print runs[k]
    }'
}

# Whether the screenshot $1 shows the runs of file $2: every run has a mark within a pixel of its
# share of the area's width, and every mark lies at a run. Prints why not.
marks_at_runs() {
  local seen expected
  seen=$(look "$1")
  expected=$(runs_of "$2")
  awk -v seen="$seen" -v expected="$expected" '
    BEGIN {
      ns = split(seen, s, "\n")
      for (k = 1; k <= ns; ++k) {
        n = split(s[k], f, " ")
        if (f[1] == "area") width = f[2]
        if (f[1] == "marks") for (j = 2; j <= n; ++j) marks[++m] = f[j]
        if (f[1] == "colours") signals = f[3]
      }
      ne = split(expected, e, "\n")
      for (k = 1; k <= ne; ++k) {
        split(e[k], f, " ")
        if (f[1] == "samples") { samples = f[2]; continue }
        first[++runs] = int(f[1] * width / samples) - 1
        last[runs] = int((f[1] + f[2] - 1) * width / samples) + 1
      }
      if (width < 100) { print "no plot marked in the screenshot"; exit 1 }
      if (signals == 0) { print "no envelope in the screenshot"; exit 1 }
      if (runs == 0) { print "no zero run in the file"; exit 1 }
      for (r = 1; r <= runs; ++r) {
        found = 0
        for (j = 1; j <= m; ++j) if (marks[j] >= first[r] && marks[j] <= last[r]) found = 1
        if (!found) { printf "no mark near pixels %d-%d of %d\n", first[r], last[r], width; exit 1 }
      }
      for (j = 1; j <= m; ++j) {
        found = 0
        for (r = 1; r <= runs; ++r) if (marks[j] >= first[r] && marks[j] <= last[r]) found = 1
        if (!found) { printf "a mark at pixel %d of %d without a run\n", marks[j], width; exit 1 }
      }
      printf "runs marked: %d, in %d pixels\n", runs, width
    }'
}

private_prefix "$work/wine" || fail "no Wine prefix"
start_display
[ -n "$xvfb_pid" ] || fail "no X display could be started"

mkdir -p "$work/out"
cd "$work"
ADCSIM_ZERO_RATE=1 wine "$exe" >"$work/wine.out" 2>&1 &
wine_pid=$!
started "$wine_pid"
wait_window "$wine_pid" '^Form1$' 120 || fail "the window did not appear"
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
shot="$work/shot.png"

# Before a run: the frame, no envelope, no mark.
empty_frame() {
  import -window "$win" "$shot" &&
    [ "$(look "$shot")" = "colours 0 0" ] &&
    [ "$(convert "$shot" -fill black +opaque "$frame" -fill white -opaque "$frame" \
      -format '%[fx:round(mean*w*h)]' info:)" -gt 100 ]
}
wait_for 60 empty_frame || fail "no empty frame before the first block: $(look "$shot" | head -1)"

# A run until three blocks are saved, then Stop Trd: the plot keeps the last one.
folder="Z:$(echo "$work/out/" | tr '/' '\\')"
why=$(enter_text "$win" 128 18 120x12+3+12 "$folder") || fail "the folder: $why"
click 40 108 # Start Trd
log="$work/out/trd.log"
saved_three() { [ "$(grep -c 'data recorded to' "$log" 2>/dev/null)" -ge 3 ]; }
wait_for 60 saved_three || fail "no block was saved"
click 40 140 # Stop Trd
wait_for 60 grep -q "DESTROYING THREAD" "$log" || fail "the worker did not stop"
last=$(grep 'data recorded to' "$log" | tail -1 | tr -d '\r')
file="$work/out/${last##*\\}"
[ -f "$file" ] || fail "the last saved file $file is not there"

shown() { import -window "$win" "$shot" && marks_at_runs "$shot" "$file"; }
wait_for 60 shown || fail "the plot does not show $file: $(marks_at_runs "$shot" "$file")"
result=$(marks_at_runs "$shot" "$file")

keys_until_end "$win" alt+F4 "$wine_pid" 60 || fail "the program did not end"
reap "$wine_pid" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
echo "PASS: ${file##*/}: $result"
