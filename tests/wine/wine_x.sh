# Sourced by the scripts that run Windows programs under Wine: the Wine settings, a private X
# display, and keys sent until a program ends; with the waits and process ends of
# tests/support/shell_helpers.sh. The display's server is handed to `started`, so the caller's
# exit trap ends it with stop_started.

source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_helpers.sh"

# Whatever the caller's environment: Wine creates and names files (the folders with Russian names
# among them) only under a UTF-8 locale, and takes the programs' regional settings (the time
# separator of the log's stamps) from the locale. C.UTF-8 is part of the C library, so it exists
# on every machine.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-e2010watch}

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
