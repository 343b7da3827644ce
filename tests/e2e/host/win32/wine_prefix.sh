#!/usr/bin/env bash
# Makes the wine prefix of the build once (the first start of wine takes a while).
# Usage: wine_prefix.sh <wine> <prefix>
set -euo pipefail
wine=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine")/wineserver"
if [ -f "$WINEPREFIX/system.reg" ]; then
  exit 0
fi
mkdir -p "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
test -f "$WINEPREFIX/system.reg"
