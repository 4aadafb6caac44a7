#!/usr/bin/env bash
# Runs a Windows program of the window tests under wine, in a wine prefix kept for them, on the
# display it is given (scripts/with-xvfb makes one per run). The prefix is made on a display the
# first time: wine never shows a window in a prefix whose desktop first started without one,
# which the other tests' prefix may well have done. Wine's background programs are started with
# nothing of the caller's output to hold open, and its server goes a few seconds after its last
# program, so nothing is left running.
#   run_in_wine.sh PREFIX PROGRAM.exe [ARG...]   (through scripts/with-xvfb)
set -euo pipefail
[[ -n ${DISPLAY:-} ]] || { echo "run_in_wine.sh: no display: run it through scripts/with-xvfb" >&2; exit 2; }
export WINEPREFIX=$1 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
shift
mkdir -p "$WINEPREFIX"
# Makes the prefix when it is new, else only starts wine's services if they are not running.
flock "$WINEPREFIX/.made" wine wineboot >/dev/null 2>&1 </dev/null
exec wine "$@"
