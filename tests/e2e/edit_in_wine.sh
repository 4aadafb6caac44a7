#!/usr/bin/env bash
# End to end on Windows, under wine on a virtual display, with real key events through the
# system's own open dialog: Alt+F, L, type the file's full path, Return; the values appear; edit
# them; Tab to Save!, Space; the "Saved!" box titled "Quenmoor" appears and is dismissed; the file
# holds the new bytes and nothing else changed; a bad value gives the error box and changes
# nothing; Alt+F, x ends the program. Then the program as started with arguments: a file whose
# name is not ASCII (also while another program saves over it), a file named like an option
# after "--", and an option it does not know.
# What the windows show is read by window_probe.exe, a process of its own, as a user would read
# it. Every step waits for what it needs to see, with a deadline; nothing sleeps and hopes.
#   edit_in_wine.sh QUENMOOR_EXE WINDOW_PROBE_EXE CAPTION [PREFIX]   (through scripts/with-xvfb)
# CAPTION is the main window's caption, as the build gives it (its window-caption file).
# PREFIX is a wine prefix to share (the build's, whose server stays up after the test); without
# it the test makes one of its own and stops its server at the end. WINEARCH=win32 for the x86
# build.
set -euo pipefail
export LC_ALL=C.UTF-8 # wine reads file names given on its command line in the locale's encoding
quenmoor=$(realpath "$1") probe_exe=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
app=
prefix=${4:-$work/prefix}
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  # Wine's own background processes hold the test's output open until their server goes.
  if [[ $prefix == "$work/prefix" ]]; then "$root/scripts/wine-prefix" --end "$prefix"; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e under wine: $*" >&2
  [[ -s $work/probe.txt ]] && { echo "windows on screen:" >&2; cat "$work/probe.txt" >&2; }
  exit 1
}

# Waiting with deadlines: wait_for and retry.
E2E_WAIT=30 E2E_RETRY=40 E2E_WATCH=3
source "$(dirname "$0")/waiting.sh"

# What the windows show now: see window_probe.cpp for the lines it writes.
probe() { wine "$probe_exe" >"$work/probe.txt" 2>/dev/null </dev/null; }
# the lines of the controls of the window titled $1
controls_of() {
  awk -F'\t' -v title="$1" '$1 == "window" { inside = ($2 == title); next } inside' "$work/probe.txt"
}
# holds TITLE CONTROL TEXT: that control of that window shows TEXT
holds() {
  probe && [[ $(controls_of "$1" | awk -F'\t' -v c="$2" '$1 == c { print $2; exit }') == "$3" ]]
}
# focus_on TITLE CONTROL [TEXT]: that control has the keyboard focus (and shows TEXT)
focus_on() {
  probe || return 1
  local line
  line=$(controls_of "$1" | awk -F'\t' '$3 == "focus"')
  [[ ${line%%$'\t'*} == "$2" ]] || return 1
  [[ $# -lt 3 ]] || [[ $(cut -f2 <<<"$line") == "$3" ]]
}
# says TITLE TEXT: a control of that window shows exactly TEXT
says() { probe && controls_of "$1" | cut -f2 | grep -qxF -- "$2"; }

visible() { xdotool search --onlyvisible --name "$1"; }
not_visible() { ! xdotool search --onlyvisible --name "$1"; }
exited() { ! kill -0 "$app"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
main_title=$3
# The caption as a whole-title pattern for xdotool's --name.
main_window=^$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$main_title")\$

# start [ARG...]: starts Quenmoor.exe and waits for its window
start() {
  (cd "$work" && exec "$WINELOADER" "$quenmoor" "$@" >"$work/app.log" 2>&1 </dev/null) &
  app=$!
  wait_for "the main window" visible "$main_window"
  main=$(visible "$main_window" | head -1)
  xdotool windowfocus --sync "$main"
}
# type_in BOX TEXT: replaces the text of BOX, which has the focus, by TEXT
type_in() {
  retry "typing '$2'" "xdotool key End shift+Home; xdotool type --delay 5 '$2'" \
    "focus_on '$main_title' '$1' '$2'"
}
# dismiss TEXT: the box titled Quenmoor shows TEXT and an OK button; Return closes it
dismiss() {
  wait_for "the box saying '$1'" says Quenmoor "$1"
  says Quenmoor OK || fail "the box has no OK button"
  retry "dismissing the box" "xdotool key Return" "not_visible '^Quenmoor\$'"
}
# stop: File > Exit, and the program has ended with status 0
stop() {
  retry "File > Exit" "xdotool key Escape alt+f x" "not_visible '$main_window'"
  wait_for "the program to end" exited
  wait "$app" || fail "Quenmoor.exe exited with status $?"
  app=
}

make_sample=$root/scripts/make-sample
file=$work/dizzy.gs0
head -c 50000 /dev/urandom >"$file" # random bytes around the fields show any stray write
"$make_sample" "$file" 5 3
cp "$file" "$work/expected"
"$make_sample" "$work/expected" 7 9

wait_for "the display" xdotool getdisplaygeometry
source "$root/scripts/wine-prefix" "$prefix" || fail "wine could not make its prefix"

start
wait_for "Text1 to have the focus" focus_on "$main_title" 'Edit#1'
probe
[[ $(awk -F'\t' -v t="$main_title" '$1 == "window" && $2 == t { print $4 }' "$work/probe.txt") == 274x103 ]] ||
  fail "the client area is not 274x103"

retry "File > Load" "xdotool key Escape alt+f l" "visible '^Open\$'"
wait_for "the file name box to have the focus" focus_on Open 'Edit#1'
retry "typing the path" \
  "xdotool key End shift+Home; xdotool type --delay 5 '$(windows_path "$file")'" \
  "focus_on Open 'Edit#1' '$(windows_path "$file")'"
retry "choosing the file" "xdotool key Return" "not_visible '^Open\$'"

wait_for "the stars left" holds "$main_title" 'Edit#1' 5
wait_for "the lives" holds "$main_title" 'Edit#2' 3
wait_for "the focus back in Text1" focus_on "$main_title" 'Edit#1'
type_in 'Edit#1' 7
retry "Tab to Text2" "xdotool key Tab" "focus_on '$main_title' 'Edit#2'"
type_in 'Edit#2' 9
retry "Tab to Save!" "xdotool key Tab" "focus_on '$main_title' 'Button#1' 'Save!'"
xdotool key space
dismiss 'Saved!'
cmp "$file" "$work/expected" || fail "the file does not hold exactly the new bytes"

# A value that is no number: one error box, nothing written, the focus on the refused box.
wait_for "the focus back on Save!" focus_on "$main_title" 'Button#1' 'Save!'
retry "Shift+Tab to Text2" "xdotool key shift+Tab" "focus_on '$main_title' 'Edit#2'"
type_in 'Edit#2' x
retry "Tab to Save!" "xdotool key Tab" "focus_on '$main_title' 'Button#1' 'Save!'"
xdotool key space
dismiss "Cannot save \"$(windows_path "$file")\": Lives: \"x\" is not a number"
cmp "$file" "$work/expected" || fail "a refused value changed the file"
wait_for "the focus on the refused value" focus_on "$main_title" 'Edit#2' x

stop
cmp "$file" "$work/expected" || fail "Exit changed the file"

# A file named at start, whose name is not ASCII: the window opens with it loaded and saves it.
named=$work/$'caf\xc3\xa9 \xe2\x98\x83.gs0'
"$make_sample" "$named" 12 4
start "$(windows_path "$named")"
wait_for "the values of the file named at start" holds "$main_title" 'Edit#1' 12
wait_for "the focus in Text1" focus_on "$main_title" 'Edit#1'
type_in 'Edit#1' 6
retry "Tab to Save!" "xdotool key Tab Tab" "focus_on '$main_title' 'Button#1' 'Save!'"
xdotool key space
dismiss 'Saved!'
stop
[[ $(od -An -tu1 -j42379 -N1 "$named" | tr -d ' ') == 6 ]] || fail "the file named at start was not saved"

# Another program (make-sample, a Linux process, as an emulator would) saves over the open file:
# the window shows its value, and Save! writes only the box typed in, never the value read before.
byte_at() { od -An -tu1 -j$(($2 - 1)) -N1 "$1" | tr -d ' '; }
"$make_sample" "$named" 51 1
start "$(windows_path "$named")"
wait_for "the values of the file" holds "$main_title" 'Edit#1' 51
wait_for "the focus in Text1" focus_on "$main_title" 'Edit#1'
"$make_sample" "$named" 10 1
wait_for "the other program's value" holds "$main_title" 'Edit#1' 10
retry "Tab to Text2" "xdotool key Tab" "focus_on '$main_title' 'Edit#2'"
type_in 'Edit#2' 9
retry "Tab to Save!" "xdotool key Tab" "focus_on '$main_title' 'Button#1' 'Save!'"
xdotool key space
dismiss 'Saved!'
stop
[[ $(byte_at "$named" 42380) == 10 && $(byte_at "$named" 42434) == 9 ]] ||
  fail "Save! undid the other program's save: stars $(byte_at "$named" 42380), lives $(byte_at "$named" 42434)"

# After "--" every argument is a file, even one spelled like an option.
"$make_sample" "$work/--version" 4 4
start -- --version
wait_for "the values of the file named --version" holds "$main_title" 'Edit#1' 4
stop

# An option it does not know: one error box saying so, then exit status 2.
(cd "$work" && exec "$WINELOADER" "$quenmoor" -x >"$work/app.log" 2>&1 </dev/null) &
app=$!
wait_for "the usage box" visible '^Quenmoor$'
xdotool windowfocus --sync "$(visible '^Quenmoor$' | head -1)"
probe
controls_of Quenmoor | cut -f2 | grep -qF 'unknown option "-x"' || fail "the usage box does not name the option"
retry "dismissing the usage box" "xdotool key Return" exited
status=0
wait "$app" || status=$?
app=
[[ $status == 2 ]] || fail "an unknown option ended with status $status, not 2"
echo "e2e under wine: passed"
