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
for generator in "build DEB" "build-windows ZIP"; do
  set -- $generator
  (cd "$1" && cpack -G "$2" >cpack.log 2>&1) || { cat "$1/cpack.log" >&2; exit 1; }
done
echo "Packages:"
ls -1 "$PWD"/build/packages/*.deb "$PWD"/build-windows/packages/*.zip
