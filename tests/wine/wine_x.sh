# Sourced by the scripts that run Windows programs under Wine: the Wine settings, a wait on an
# event, and a private X display. The caller keeps xvfb_pid and ends that server on exit.

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-e2010watch}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# Starts Xvfb on the first free display from :90 on; sets xvfb_pid and DISPLAY, or leaves
# xvfb_pid empty if no server could be started.
start_display() {
  xvfb_pid=""
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    wait_for 10 xdpyinfo && return 0
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
}

# Sends the keys $2 to window $1 until process $3 has ended, for up to $4 seconds: a key sent
# while Wine is still busy with an earlier event can be lost, and the end is the event to wait
# on.
keys_until_end() {
  local window=$1 keys=$2 pid=$3 deadline=$((SECONDS + $4))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && return 1
    xdotool key --window "$window" "$keys" >/dev/null 2>&1 || true
    wait_for 3 bash -c "! kill -0 $pid" && return 0
  done
  return 0
}
