#!/usr/bin/env bash
# Configures and builds the Linux program, the simulated converter, tests and benchmarks in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Ninja for a new build folder: it starts compiling the tests while the libraries are still being
# linked, where make waits for each library. A folder made earlier keeps its own generator.
generator=(-G Ninja)
[ -f build/CMakeCache.txt ] && generator=()
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
