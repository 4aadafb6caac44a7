#!/usr/bin/env bash
# The Qt window as a screen reader sees it: on a virtual display with a session bus and an
# accessibility bus of its own, the window's tree walked over AT-SPI and checked against the
# table of names and roles both windows share.
#   accessible_names.sh QUENMOOR TABLE      (run on a display: scripts/with-xvfb)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 2 ]] || { echo "usage: accessible_names.sh QUENMOOR TABLE" >&2; exit 2; }
program=$(realpath "$1")
table=$(realpath "$2")
[[ -n ${DISPLAY:-} ]] || { echo "accessibility: no display (run under scripts/with-xvfb)" >&2; exit 1; }

if [[ -z ${QUENMOOR_ACCESSIBILITY_BUS:-} ]]; then
  QUENMOOR_ACCESSIBILITY_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
# Settings and caches of no user's own.
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
# Qt offers its tree over AT-SPI only when told to, or when a screen reader is running.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$program" >/dev/null 2>&1 &
pids+=($!)
"$here/accessible_tree.py" "$table" "$(basename "$program")"
