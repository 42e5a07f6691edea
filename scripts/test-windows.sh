#!/usr/bin/env bash
# Cross-builds the Windows program and its tests, and runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-e2010watch}
wineboot -i >/dev/null 2>&1 || true  # the first start of a prefix sets it up
cd build-windows
ctest --output-on-failure -j "$(nproc)" "$@"
