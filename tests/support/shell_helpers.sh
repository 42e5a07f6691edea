# Sourced by the test scripts (tests/package, tests/wine, scripts/test-debian-root.sh): waiting on
# an event, and ending the background processes a script started. A script hands each process it
# starts in the background to `started`, and its exit trap calls `stop_started`, so that nothing it
# started outlives it, whichever way it ends.

# Waits up to $1 seconds for the command in the remaining arguments to succeed; returns 1 if it
# has not by then. The command's output is discarded.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# Whether process $1 has ended (a child of this shell is reaped by the shell as it ends, so an
# ended child is gone too).
gone() { ! kill -0 "$1" 2>/dev/null; }

started_pids=()

# Remembers process $1, started by this script in the background, for stop_started.
started() { started_pids+=("$1"); }

# Ends process $1 if it still runs: SIGTERM, up to $2 seconds (10 by default) for it to end, then
# SIGKILL. Collects its exit status if it is a child of this shell, so that its end is complete
# when this returns, and forgets it.
stop_process() {
  local pid=$1 grace=${2:-10}
  if kill "$pid" 2>/dev/null; then
    wait_for "$grace" gone "$pid" || kill -9 "$pid" 2>/dev/null || true
  fi
  { reap "$pid"; } 2>/dev/null || true
}

# Waits for the end of process $1, a child of this shell handed to `started`, and forgets it;
# returns its exit status.
reap() {
  local pid=$1 i code=0
  wait "$pid" || code=$?
  for i in "${!started_pids[@]}"; do
    [ "${started_pids[i]}" = "$pid" ] && unset 'started_pids[i]'
  done
  return $code
}

# Ends every process handed to `started` that still runs, the last started first.
stop_started() {
  local pids=("${started_pids[@]}") i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_process "${pids[i]}"
  done
}
