#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the Windows programs, and makes the packages:
# the Debian packages e2010watch and e2010watch-sim in build/packages/, the Windows zip in
# build-windows/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --windows
scripts/build.sh
scripts/build-windows.sh
rm -f build/packages/*.deb build-windows/packages/*.zip
(cd build && cpack -G DEB >/dev/null)
(cd build-windows && cpack -G ZIP >/dev/null)
echo "Packages:"
ls -1 "$PWD"/build/packages/*.deb "$PWD"/build-windows/packages/*.zip
