#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the Linux build, then the
# Windows build under Wine. The Windows build is compiled while the Linux tests run (they spend
# much of their time waiting on the simulated converter's clock, and pass beside a loaded machine
# all the same); its output goes to build-windows/build.log, shown if it fails. The exit code is the
# first failure's: the Linux tests', then the Windows build's or tests'.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --windows
scripts/build.sh
mkdir -p build-windows
scripts/build-windows.sh >build-windows/build.log 2>&1 &
windows_build=$!
linux=0
(cd build && ctest --output-on-failure -j "$(nproc)") || linux=$?
if ! wait "$windows_build"; then
  cat build-windows/build.log >&2
  echo "The Windows build failed (build-windows/build.log)." >&2
  exit 1
fi
windows=0
scripts/test-windows.sh || windows=$?
[ "$linux" -eq 0 ] || exit "$linux"
exit "$windows"
