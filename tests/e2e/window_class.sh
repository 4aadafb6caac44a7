#!/usr/bin/env bash
# The running window's WM_CLASS names the desktop entry's StartupWMClass, so that X11 docks and
# task bars put the window under the entry's name and icon.
#   window_class.sh QUENMOOR DESKTOP_ENTRY CAPTION   (run it through scripts/with-xvfb)
# CAPTION is the main window's caption, as the build gives it (its window-caption file).
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} # Qt wants one; a virtual display has none
quenmoor=$1 entry=$2
main_window=^$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$3")\$
app=
trap '[[ -z $app ]] || kill "$app" 2>/dev/null || true' EXIT
fail() { echo "window_class: $*" >&2; exit 1; }

wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n $wanted ]] || fail "$entry has no StartupWMClass"

"$quenmoor" &
app=$!
deadline=$((SECONDS + 20))
until window=$(xdotool search --onlyvisible --name "$main_window" 2>/dev/null | head -1) &&
  [[ -n $window ]]; do
  ((SECONDS < deadline)) || fail "gave up waiting for the main window"
  kill -0 "$app" 2>/dev/null || fail "quenmoor ended before showing its window"
done
# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[[ $class == "$wanted" ]] || fail "the window's class is '$class', the entry's StartupWMClass '$wanted'"
echo "window_class: WM_CLASS class $class matches the desktop entry"
