#!/usr/bin/env bash
# Cross-builds the Windows program and its tests, and runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# The prefix is chosen before the build: the tests' CTest environment names the one the build
# was configured with (tests/CMakeLists.txt sets the rest of what Wine runs with).
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-e2010watch}
scripts/build-windows.sh
# The first start of a prefix sets it up; done here once, not by several tests at a time. Under a
# UTF-8 locale and quiet, as the tests run.
LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
cd build-windows
ctest --output-on-failure -j "$(nproc)" "$@"
