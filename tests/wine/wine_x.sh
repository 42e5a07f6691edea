# Sourced by the scripts that run Windows programs under Wine: the Wine settings, a private Wine
# prefix and a private X display, a text typed into an edit, and keys sent until a program ends;
# with the waits and process ends of tests/support/shell_helpers.sh. The display's server is
# handed to `started`, so the caller's exit trap ends it with stop_started; the same trap ends
# the private prefix's wineserver with end_private_prefix.

source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_helpers.sh"

# Whatever the caller's environment: Wine creates and names files (the folders with Russian names
# among them) only under a UTF-8 locale, and takes the programs' regional settings (the time
# separator of the log's stamps) from the locale. C.UTF-8 is part of the C library, so it exists
# on every machine.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-e2010watch}
# The prepared prefix that private prefixes are copied from: the one named when the first script
# started (a script started by another, as the zip's test starts the program's, keeps it).
export E2010_WINE_TEMPLATE=${E2010_WINE_TEMPLATE:-$WINEPREFIX}
# Written into the prepared prefix once its registry is on disk: the Wine version it was
# prepared by.
prepared_mark=.e2010watch-prepared

# Prepares the prefix E2010_WINE_TEMPLATE once per Wine version, whoever asks first: wineboot -i
# (which also updates a prefix of an older Wine), then the end of its wineserver, which is when
# the registry reaches the disk (a copy taken before lacks it), then the mark. Callers wait on a
# lock while another prepares it; a prepared prefix is not touched again.
prepare_template() {
  local template=$E2010_WINE_TEMPLATE version
  version=$(wine --version 2>/dev/null) && [ -n "$version" ] || { echo "no wine to run" >&2; return 1; }
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    [ "$(cat "$template/$prepared_mark" 2>/dev/null)" = "$version" ] && exit 0
    WINEPREFIX=$template wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX=$template wineserver -w
    [ -f "$template/system.reg" ] || { echo "wineboot did not prepare $template" >&2; exit 1; }
    echo "$version" >"$template/$prepared_mark"
  ) 9>"$template.lock"
}

private_dir=""

# Gives the script a Wine prefix of its own, in the new folder $1, and exports WINEPREFIX: a copy
# of the prepared one, so that no wineserver of another test serves this one's programs. A
# wineserver's desktop process keeps the display of the program it was started for; started for
# one without a display (wineboot, a test without a window), it lets no window of a later
# program appear while the server lives. A copy takes about a second on an idle machine, where
# wineboot takes ten or more. Debian's Wine names the folder of the prefix's wineserver socket,
# which it makes in TMPDIR, in a file of the prefix: the copy leaves the file out, so that it gets
# a folder of its own, and TMPDIR is $1/tmp, so that the folder goes with $1. The caller's exit
# trap calls end_private_prefix.
private_prefix() {
  local try
  private_dir=$1
  prepare_template || return 1
  mkdir "$private_dir" "$private_dir/tmp" || return 1
  # Another test's wineserver may be writing the prepared prefix's registry (a temporary file,
  # then a rename) while it is copied: try again.
  for try in 1 2 3; do
    cp -a "$E2010_WINE_TEMPLATE" "$private_dir/prefix" && break
    rm -rf "$private_dir/prefix"
    [ $try -eq 3 ] && return 1
  done
  rm -f "$private_dir/prefix/wineserver"
  export WINEPREFIX=$private_dir/prefix TMPDIR=$private_dir/tmp
}

# Ends the wineserver of the prefix private_prefix made, with every Windows process in it, waits
# for its end and removes the prefix; nothing if it made none (a shared prefix's wineserver
# serves other tests).
end_private_prefix() {
  [ -n "$private_dir" ] && [ -d "$private_dir/prefix" ] || return 0
  WINEPREFIX=$private_dir/prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$private_dir/prefix wineserver -w >/dev/null 2>&1 || true
  rm -rf "$private_dir/prefix"
}

# Starts Xvfb on a display number that the server picks itself (-displayfd: no race with
# another test run on the same machine for a number that looked free); sets xvfb_pid and DISPLAY
# once the server accepts clients, or leaves xvfb_pid empty if it did not start.
start_display() {
  xvfb_pid=""
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  xvfb_pid=$!
  started "$xvfb_pid"
  # The server writes the number and a line end when it is ready.
  if wait_for 10 line_written "$number"; then
    export DISPLAY=":$(head -1 "$number")"
  else
    stop_process "$xvfb_pid"
    xvfb_pid=""
  fi
  rm -f "$number"
}

# Types text $5 into the edit of window $1 that a click at $2,$3 (from the window's origin)
# reaches, replacing its text. Wine drops a key that comes while none of its windows is active,
# and a window it shows on a display without a window manager becomes active only when a click
# on it has been handled: so the edit is first emptied, again until a screenshot shows it empty,
# and only then is the text typed; then the text is awaited on the screen. $4 is an area
# (WIDTHxHEIGHT+X+Y) inside the edit where its text begins. Prints why it failed.
enter_text() {
  local win=$1 x=$2 y=$3 area=$4 text=$5 deadline=$((SECONDS + 120)) before
  wait_for 120 edit_shows_text "$win" "$area" || { echo "the edit shows no text to replace"; return 1; }
  before=$shown_columns
  while :; do
    xdotool mousemove --window "$win" "$x" "$y" click 1 key End shift+Home BackSpace
    # Another try only if these keys have not emptied it by then.
    wait_for 5 edit_empty "$win" "$area" && break
    [ $SECONDS -lt $deadline ] || { echo "the edit does not take keys"; return 1; }
  done
  xdotool type --delay 20 "$text"
  wait_for 60 edit_grew "$win" "$area" "$before" || { echo "the typed text does not show"; return 1; }
}

# Looks at area $2 of a screenshot of window $1, as the predicates below: "COLUMNS WHITE",
# COLUMNS the number of pixel columns with a dark pixel (text; the caret makes one), WHITE 1 if
# nearly all the area is white (an edit not painted yet is not).
text_look() {
  local shot
  shot=$(mktemp --suffix=.png) || return 1
  if import -window "$1" "$shot" 2>/dev/null; then
    convert "$shot" -crop "$2" +repage -colorspace Gray -threshold 50% -negate \
      -scale "${2%%x*}x1!" -threshold 0 -format '%[fx:round(mean*w)] ' info:
    convert "$shot" -crop "$2" +repage -colorspace Gray -threshold 90% -format '%[fx:mean>0.95]\n' info:
  fi
  rm -f "$shot"
}
# edit_shows_text sets shown_columns.
edit_shows_text() {
  local look
  look=$(text_look "$1" "$2") && [ "${look% *}" -ge 3 ] && [ "${look#* }" = 1 ] && shown_columns=${look% *}
}
edit_empty() { local look; look=$(text_look "$1" "$2") && [ "${look% *}" -le 2 ] && [ "${look#* }" = 1 ]; }
edit_grew() { local look; look=$(text_look "$1" "$2") && [ "${look% *}" -gt "$3" ]; }

# Waits up to $3 seconds for a visible window named $2 (a regular expression, as xdotool takes
# it) and sets win to it; returns 1 at once if program $1 (its process) ends first.
wait_window() {
  wait_for "$3" shown_or_gone "$1" "$2" && ! gone "$1" &&
    win=$(xdotool search --onlyvisible --name "$2" | head -1) && [ -n "$win" ]
}
shown_or_gone() { gone "$1" || xdotool search --onlyvisible --name "$2"; }

# For a failure's message, on standard error: the visible windows, the processes of the Wine
# prefix with their states, and the end of the program's output, file $1.
wine_report() {
  local proc
  {
    echo "windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null |
      sort -u | paste -sd '|')"
    echo "processes in $WINEPREFIX:"
    for proc in /proc/[0-9]*; do
      tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
        ps -o pid=,stat=,etimes=,args= -p "${proc#/proc/}" 2>/dev/null
    done
    [ -s "$1" ] && { echo "program output:"; tail -20 "$1"; }
  } >&2 || true
}

# Whether file $1 holds a line with its line end.
line_written() { [ -s "$1" ] && [ -z "$(tail -c 1 "$1")" ]; }

# Sends the keys $2 to window $1 until process $3 has ended, for up to $4 seconds: a key sent
# while Wine is still busy with an earlier event can be lost, and the end is the event to wait
# on.
keys_until_end() {
  local window=$1 keys=$2 pid=$3 deadline=$((SECONDS + $4))
  while ! gone "$pid"; do
    [ $SECONDS -ge $deadline ] && return 1
    xdotool key --window "$window" "$keys" >/dev/null 2>&1 || true
    wait_for 3 gone "$pid" && return 0
  done
  return 0
}
