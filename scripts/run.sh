#!/usr/bin/env bash
# Installs what is missing, builds, and starts a hunt on the simulated converter: in the window,
# or in the terminal when there is no display (a machine reached over SSH), until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
# Files go to out/: the window's first edit holds "./", the folder the program starts in.
mkdir -p out
cd out
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the hunt runs in this terminal until Ctrl+C (set DISPLAY to see the window);" \
    "then build/bin/e2010report out/ makes out/report.html of what was caught."
  exec ../build/bin/e2010watch --no-window --folder ./
fi
exec ../build/bin/e2010watch
