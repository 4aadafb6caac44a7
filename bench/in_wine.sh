#!/usr/bin/env bash
# Runs a command with a wine prefix of its own, made on the current display (one made without a
# display never shows windows), and a wine server that stays up throughout, so every wine start
# in the command costs what it costs a user whose wine is already running.
#   in_wine.sh COMMAND [ARG...]   (run it through scripts/with-xvfb)
set -euo pipefail
prefix=$(mktemp -d)
export WINEPREFIX=$prefix
stop() {
  "$(dirname "$0")/../scripts/wine-prefix" --end "$prefix"
  rm -rf "$prefix"
}
trap stop EXIT
source "$(dirname "$0")/../scripts/wine-prefix" "$prefix"
status=0
"$@" || status=$?
exit "$status"
