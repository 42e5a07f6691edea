#!/usr/bin/env bash
# Prepares the Wine prefix that the tests under Wine run in (WINEPREFIX, ~/.wine-e2010watch by
# default) once, before any of them starts Wine: the CTest fixture wine_prefix. The scripts that
# copy it into a prefix of their own call the same function, so that they also work alone.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/wine_x.sh"
prepare_template
