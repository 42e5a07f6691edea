#!/usr/bin/env bash
# Installs, as root on Debian, whatever of the build and test tools is missing. Packages already
# installed are left alone; apt-get runs only when something is missing.
set -euo pipefail

# chromium: headless, for the test that takes a screenshot of the report's page.
# locales: the definitions from which a test makes a locale with a decimal comma.
# --windows: also the cross compiler and Wine; --debian-root: also debootstrap.
packages=(cmake make ninja-build g++ pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
          libx11-dev xvfb xauth xdotool x11-apps x11-utils imagemagick
          dpkg-dev file desktop-file-utils chromium locales)
for option in "$@"; do
  case "$option" in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
    --debian-root) packages+=(debootstrap) ;;
    *) echo "deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
