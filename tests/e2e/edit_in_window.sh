#!/usr/bin/env bash
# End to end, with real key events through the real open-file dialog, under a virtual display:
# Alt+F, L, type the path, Return; read both boxes; edit them; Save!; the "Saved!" box appears
# and is dismissed; the file holds the new bytes and nothing else changed; File > Exit ends it.
# Then the program as started from a shell: another program saving over the open file, a file
# name that is not UTF-8 beside its lookalike, a file named like one of Qt's options after "--",
# and a save under `ulimit -f`.
# Every step waits for what it needs to see, with a deadline; nothing sleeps and hopes.
#   edit_in_window.sh QUENMOOR CAPTION CLOSE_WINDOW   (run it through scripts/with-xvfb)
# CAPTION is the main window's caption, as the build gives it (its window-caption file);
# CLOSE_WINDOW closes a window as a window manager's close button does (close_window.cpp).
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} # Qt wants one; a virtual display has none
quenmoor=$1
close_window=$3
# The caption as a whole-title pattern for xdotool's --name.
main_window=^$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$2")\$
work=$(mktemp -d)
app=
holder=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  [[ -n $holder ]] && kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "e2e: $*" >&2; exit 1; }

# Waiting with deadlines: wait_for and retry.
source "$(dirname "$0")/waiting.sh"

visible() { xdotool search --onlyvisible --name "$1"; }
not_visible() { ! xdotool search --onlyvisible --name "$1"; }
clipboard_is() { [[ "$(xclip -o -selection clipboard 2>/dev/null)" == "$1" ]]; }
exited() { ! kill -0 "$app"; }

# the field with the focus holds $1: copied out through the clipboard and compared
holds() { retry "the field to hold '$1'" "xdotool key ctrl+a ctrl+c" "clipboard_is '$1'"; }
# replaces the text of the field with the focus by $1, and checks it took
type_in() {
  retry "typing '$1'" "xdotool key ctrl+a; xdotool type --delay 2 '$1'; xdotool key ctrl+a ctrl+c" \
    "clipboard_is '$1'"
}

make_sample=$(cd "$(dirname "$0")/../.." && pwd)/scripts/make-sample
file=$work/dizzy.gs0
head -c 50000 /dev/urandom >"$file" # random bytes around the fields show any stray write
"$make_sample" "$file" 5 3
cp "$file" "$work/expected"
"$make_sample" "$work/expected" 7 9

cd "$work"
wait_for "the display" xdotool getdisplaygeometry
"$quenmoor" &
app=$!
wait_for "the main window" visible "$main_window"
main=$(visible "$main_window" | head -1)
xdotool windowfocus --sync "$main"

retry "File > Load" "xdotool key Escape alt+f l" "visible '^Load$'"
dialog=$(visible '^Load$' | head -1)
xdotool windowfocus --sync "$dialog"
type_in "$file"
# a completion list may take the first Return, so it is sent until the dialog has closed
retry "choosing the file" "xdotool key Return" "not_visible '^Load$'"
xdotool windowfocus --sync "$main"

holds 5 # Text1 has the focus again
xdotool key Tab
holds 3
xdotool key shift+Tab
type_in 7
xdotool key Tab
type_in 9
xdotool key Tab space # Save!
wait_for "the Saved! notice" visible '^Quenmoor$'
cmp "$file" "$work/expected" || fail "the file does not hold exactly the new bytes"
notice=$(visible '^Quenmoor$' | head -1)
xdotool windowfocus --sync "$notice"
retry "dismissing the notice" "xdotool key Return" "not_visible '^Quenmoor$'"

xdotool windowfocus --sync "$main"
retry "File > Exit" "xdotool key Escape alt+f x" exited
wait "$app" || fail "quenmoor exited with status $?"
app=
cmp "$file" "$work/expected" || fail "Exit changed the file"

# start ARG...: starts the program with these arguments and waits for its window
start() {
  "$quenmoor" "$@" &
  app=$!
  wait_for "the main window" visible "$main_window"
  main=$(visible "$main_window" | head -1)
  xdotool windowfocus --sync "$main"
}
# stop: closes the program by File > Exit
stop() {
  xdotool windowfocus --sync "$main"
  retry "File > Exit" "xdotool key Escape alt+f x" exited
  wait "$app" || fail "quenmoor exited with status $?"
  app=
}

byte_at() { od -An -tu1 -j$(($2 - 1)) -N1 "$1" | tr -d ' '; }

# Another program (here make-sample, as an emulator would) saves over the open file: the window
# shows its value, and Save! writes only the box typed in, never the value read before.
"$make_sample" "$file" 51 1
start "$file"
holds 51
"$make_sample" "$file" 10 1
holds 10
xdotool key Tab
type_in 9
xdotool key Tab space # Save!
wait_for "the Saved! notice" visible '^Quenmoor$'
notice=$(visible '^Quenmoor$' | head -1)
xdotool windowfocus --sync "$notice"
retry "dismissing the notice" "xdotool key Return" "not_visible '^Quenmoor$'"
stop
[[ $(byte_at "$file" 42380) == 10 && $(byte_at "$file" 42434) == 9 ]] ||
  fail "Save! undid the other program's save: stars $(byte_at "$file" 42380), lives $(byte_at "$file" 42434)"

# A name that is not UTF-8 names that file, not the lookalike Qt's text for it would name.
latin1=$work/$(printf 'caf\xe9.gs0')
lookalike=$work/$(printf 'caf\xef\xbf\xbd.gs0')
"$make_sample" "$latin1" 5 3
"$make_sample" "$lookalike" 9 9
cp "$lookalike" "$work/lookalike-before"
start "$latin1"
holds 5
type_in 6
xdotool key Tab Tab space # Save!
wait_for "the Saved! notice" visible '^Quenmoor$'
notice=$(visible '^Quenmoor$' | head -1)
xdotool windowfocus --sync "$notice"
retry "dismissing the notice" "xdotool key Return" "not_visible '^Quenmoor$'"
stop
[[ $(od -An -tu1 -j42379 -N1 "$latin1" | tr -d ' ') == 6 ]] || fail "the file named at start was not saved"
cmp "$lookalike" "$work/lookalike-before" || fail "the lookalike was written"

# After "--" every argument is a file, even one spelled like a Qt option.
"$make_sample" "$work/-reverse" 4 4
start -- -reverse
holds 4
stop

# Under a file-size limit the save fails with a message, the window stays, the file is as it was.
head -c 1000 /dev/urandom >"$work/small.gs0"
cp "$work/small.gs0" "$work/small-before"
(ulimit -f 41; exec "$quenmoor" "$work/small.gs0") &
app=$!
wait_for "the main window" visible "$main_window"
main=$(visible "$main_window" | head -1)
xdotool windowfocus --sync "$main"
holds 0
type_in 7 # a box typed in: the save writes, past the limit
xdotool key Tab Tab space # Save!
wait_for "the error box" visible '^Quenmoor$'
kill -0 "$app" || fail "the window died of the file-size limit"
cmp "$work/small.gs0" "$work/small-before" || fail "a failed save changed the file"
notice=$(visible '^Quenmoor$' | head -1)
xdotool windowfocus --sync "$notice"
retry "dismissing the error" "xdotool key Return" "not_visible '^Quenmoor$'"
stop
# Closing the window as a window manager does while a save waits for another program's lock ends
# the wait, writes nothing, and ends the program. The lock is held by another process.
"$make_sample" "$file" 51 1
cp "$file" "$work/before-close"
start "$file"
holds 51
xdotool key Tab
type_in 9
python3 - "$file" "$work/locked" <<'HOLD' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
F_OFD_SETLK = 37  # the lock a save takes: an open file description's, on the whole file
fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
open(sys.argv[2], "w").close()
time.sleep(60)
HOLD
holder=$!
wait_for "the other program's lock" test -e "$work/locked"
xdotool key Tab space # Save!
wait_for "the waiting box" visible '^Quenmoor$'
"$close_window" "$main" || fail "the close could not be sent"
wait_for "quenmoor to end once closed" exited
wait "$app" || fail "quenmoor exited with status $? when closed"
app=
kill "$holder"
holder=
cmp "$file" "$work/before-close" || fail "closing the window during the wait wrote the file"
echo "e2e: passed"
