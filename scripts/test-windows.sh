#!/usr/bin/env bash
# Cross-builds the Windows program and its tests, and runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# The prefix is chosen before the build: the tests' CTest environment names the one the build
# was configured with (tests/CMakeLists.txt sets the rest of what Wine runs with).
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-e2010watch}
scripts/build-windows.sh
# The prefix is set up by the first test CTest runs (wine_prefix, tests/wine/prepare_prefix.sh),
# before any other test starts Wine.
cd build-windows
ctest --output-on-failure -j "$(nproc)" "$@"
