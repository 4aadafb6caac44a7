#!/usr/bin/env bash
# scripts/wine-prefix: two tests making one new prefix at once both get it whole, with its
# settings and a server that stays up; a second run finds it ready; a prefix of the other
# architecture and a new prefix without a display are refused with a message naming the prefix.
#   wine_prefix_test.sh [win64|win32]   (run it through scripts/with-xvfb)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
arch=${1:-win64}
fail() { echo "wine-prefix: $*" >&2; exit 1; }
source "$root/tests/support/scratch_wine_prefix.sh"

# No DISPLAY, no new prefix: one made so never shows windows.
if out=$(env -u DISPLAY "$root/scripts/wine-prefix" "$work/headless" "$arch" 2>&1); then
  fail "a new prefix was made without a display"
fi
[[ $out == *"$work/headless"*DISPLAY* ]] || fail "no display: the message does not say so: $out"

"$root/scripts/wine-prefix" "$prefix" "$arch" >"$work/first.log" 2>&1 &
first=$!
"$root/scripts/wine-prefix" "$prefix" "$arch" >"$work/second.log" 2>&1 || fail "the second caller failed: $(cat "$work/second.log")"
wait "$first" || fail "the first caller failed: $(cat "$work/first.log")"
[[ ! -s $work/first.log && ! -s $work/second.log ]] ||
  fail "it printed: $(cat "$work/first.log" "$work/second.log")"

(
  source "$root/scripts/wine-prefix" "$prefix" "$arch"
  [[ $WINEPREFIX == "$prefix" && $WINEARCH == "$arch" && $WINEDEBUG == -all &&
    $WINEDLLOVERRIDES == "mscoree,mshtml=;winemenubuilder.exe=d" ]] ||
    fail "sourced, it set WINEPREFIX=$WINEPREFIX WINEARCH=$WINEARCH WINEDEBUG=$WINEDEBUG WINEDLLOVERRIDES=$WINEDLLOVERRIDES"
  # Each architecture's own loader, never Debian's `wine`, which tries the 32-bit one first.
  loader=/usr/lib/wine/wine64
  [[ $arch == win32 ]] && loader=/usr/lib/wine/wine
  [[ $WINELOADER == "$loader" && $(type -t wine) == function ]] ||
    fail "sourced, it set WINELOADER=$WINELOADER and wine is a $(type -t wine)"
  # The server was started for good: asked again, it says one already runs (status 2).
  status=0
  wineserver -p </dev/null >/dev/null 2>&1 || status=$?
  ((status == 2)) || fail "no server runs in the prefix (wineserver -p gave $status)"
  value() { wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { print $2, $3 }'; }
  [[ $(value 'HKCU\Software\Wine\X11 Driver' Managed) == "REG_SZ N" ]] || fail "X11 Driver\\Managed is not N"
  [[ $(value 'HKCU\Software\Wine\WineDbg' ShowCrashDialog) == "REG_DWORD 0x0" ]] ||
    fail "WineDbg\\ShowCrashDialog is not 0"
  # Of its architecture, as its Windows says (a 64-bit wine without the 32-bit one makes no
  # folder for 32-bit system programs, and the server writes system.reg only later).
  processor=$(value 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' PROCESSOR_ARCHITECTURE)
  want="REG_SZ AMD64"
  [[ $arch == win32 ]] && want="REG_SZ x86"
  [[ $processor == "$want" ]] || fail "the prefix is not $arch: PROCESSOR_ARCHITECTURE is '$processor'"
)

# Ready: a second run only looks (so it needs no display).
env -u DISPLAY "$root/scripts/wine-prefix" "$prefix" "$arch" || fail "running again failed"

# Ended: nothing of the prefix runs any more (its server and wine's background programs hold the
# output of whoever started them open), and ending it again, or one never made, is no error.
"$root/scripts/wine-prefix" --end "$prefix" || fail "--end failed"
for environ in /proc/[0-9]*/environ; do
  if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
    fail "after --end, process ${environ//[^0-9]/} of the prefix still runs: $(tr '\0' ' ' <"${environ%environ}cmdline")"
  fi
done
"$root/scripts/wine-prefix" --end "$prefix" && "$root/scripts/wine-prefix" --end "$work/never-made" ||
  fail "--end of an ended or missing prefix failed"

# Made once for one architecture (wine keeps it in the registry once it has saved it).
other=win32
[[ $arch == win32 ]] && other=win64
if out=$("$root/scripts/wine-prefix" "$prefix" "$other" 2>&1); then
  fail "a $arch prefix was taken as $other"
fi
[[ $out == *"$prefix"*"$arch"* ]] || fail "another architecture: the message does not say so: $out"
echo "wine-prefix: passed"
