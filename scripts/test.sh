#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the Linux build, then the
# Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --windows
scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)")
scripts/test-windows.sh
