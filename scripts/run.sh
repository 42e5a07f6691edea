#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window on the simulated converter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: set DISPLAY (or run under xvfb-run) to see the window." >&2
  exit 1
fi
# Files go to the folder in the window's first edit ("./" is the folder the program starts in).
mkdir -p out
cd out
exec ../build/bin/e2010watch
