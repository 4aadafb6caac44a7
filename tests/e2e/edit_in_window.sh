#!/usr/bin/env bash
# End to end, with real key events through the real open-file dialog, under a virtual display:
# Alt+F, L, type the path, Return; read both boxes; edit them; Save!; the "Saved!" box appears
# and is dismissed; the file holds the new bytes and nothing else changed; File > Exit ends it.
# Every step waits for what it needs to see, with a deadline; nothing sleeps and hopes.
#   edit_in_window.sh QUENMOOR   (run it through xvfb-run)
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} # Qt wants one; a virtual display has none
quenmoor=$1
work=$(mktemp -d)
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "e2e: $*" >&2; exit 1; }

# wait_for DESCRIPTION COMMAND...: runs COMMAND until it succeeds, for at most 20 seconds
wait_for() {
  local what=$1 deadline=$((SECONDS + 20))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "gave up waiting for $what"
  done
}
visible() { xdotool search --onlyvisible --name "$1"; }
not_visible() { ! xdotool search --onlyvisible --name "$1"; }
clipboard_is() { [[ "$(xclip -o -selection clipboard 2>/dev/null)" == "$1" ]]; }
exited() { ! kill -0 "$app"; }

# the box with the focus should hold $1: copy it out and compare
box_holds() {
  xdotool key ctrl+a ctrl+c
  wait_for "the box to hold '$1'" clipboard_is "$1"
}

file=$work/dizzy.gs0
head -c 50000 /dev/urandom >"$file"
printf '\005' | dd of="$file" bs=1 seek=42379 conv=notrunc status=none
printf '\003' | dd of="$file" bs=1 seek=42433 conv=notrunc status=none
cp "$file" "$work/expected"
printf '\007' | dd of="$work/expected" bs=1 seek=42379 conv=notrunc status=none
printf '\011' | dd of="$work/expected" bs=1 seek=42433 conv=notrunc status=none

cd "$work"
wait_for "the display" xdotool getdisplaygeometry
"$quenmoor" &
app=$!
wait_for "the main window" visible '^Quenmoor 1\.0$'
main=$(visible '^Quenmoor 1\.0$' | head -1)
xdotool windowfocus --sync "$main"

xdotool key alt+f l
wait_for "the open-file dialog" visible '^Load$'
dialog=$(visible '^Load$' | head -1)
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$file"
xdotool key Return
wait_for "the dialog to close" not_visible '^Load$'
xdotool windowfocus --sync "$main"

box_holds 5          # Text1 has the focus again
xdotool key Tab
box_holds 3
xdotool key shift+Tab ctrl+a
xdotool type 7
xdotool key Tab ctrl+a
xdotool type 9
box_holds 9
xdotool key Tab space # Save!
wait_for "the Saved! notice" visible '^Quenmoor$'
cmp "$file" "$work/expected" || fail "the file does not hold exactly the new bytes"
xdotool key Return
wait_for "the notice to close" not_visible '^Quenmoor$'

xdotool windowfocus --sync "$main"
xdotool key alt+f x
wait_for "the program to end" exited
wait "$app" || fail "quenmoor exited with status $?"
app=
cmp "$file" "$work/expected" || fail "Exit changed the file"
echo "e2e: passed"
