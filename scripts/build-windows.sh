#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows program: build-windows/bin/e2010watch.exe
# with the simulated converter as lcomp.dll beside it (no other DLL to ship).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --windows
# Ninja for a new build folder, as in build.sh.
generator=(-G Ninja)
[ -f build-windows/CMakeCache.txt ] && generator=()
cmake -S . -B build-windows "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j "$(nproc)" "$@"
