#!/usr/bin/env bash
# On a kernel that runs no 32-bit code, played here by a 32-bit wine loader (and a `wine` first
# on PATH) that fail as such a kernel makes them fail: scripts/wine-prefix says why 32-bit
# programs cannot run, still starts the 64-bit ones through the 64-bit loader, and refuses a
# 32-bit prefix with that reason; the x86 downloads are still checked for all that needs no
# running, and those checks catch a 64-bit program where the x86 one belongs.
#   no_32_bit_kernel_test.sh X64_BUILD_DIR X86_BUILD_DIR   (both packaged by scripts/package-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $# -eq 2 ]] || { echo "usage: no_32_bit_kernel_test.sh X64_BUILD_DIR X86_BUILD_DIR" >&2; exit 2; }
fail() { echo "no 32-bit kernel: $*" >&2; exit 1; }

if [[ -z ${DISPLAY:-} ]]; then
  exec "$root/scripts/with-xvfb" "$0" "$@"
fi
x64=$(realpath "$1") x86=$(realpath "$2")
source "$root/tests/support/scratch_wine_prefix.sh"

mkdir "$work/bin"
for loader in "$work/wine32" "$work/bin/wine"; do
  printf '#!/bin/sh\necho "%s: cannot execute binary file: Exec format error" >&2\nexit 126\n' \
    "$loader" >"$loader"
  chmod +x "$loader"
done
export PATH=$work/bin:$PATH QUENMOOR_WINE32_LOADER=$work/wine32
unset QUENMOOR_RUNS_32BIT

# The reason, learnt from the 32-bit loader.
if why=$("$root/scripts/wine-prefix" --can-run x86); then
  fail "--can-run x86 said yes"
fi
[[ $why == *"runs no 32-bit"*"Exec format error"* ]] || fail "--can-run x86 said: $why"
"$root/scripts/wine-prefix" --can-run x64 || fail "--can-run x64 said no"

# A 32-bit prefix is refused with that reason, so the x86 tests stop at once, saying why.
if out=$(WINEARCH=win32 "$root/scripts/wine-run" "$work/prefix32" "$x86/quenmoor-cli.exe" --version 2>&1); then
  fail "a 32-bit program ran: $out"
fi
[[ $out == *"cannot run 32-bit programs here"*"Exec format error"* ]] || fail "the x86 run said: $out"
[[ ! -e $work/prefix32/system.reg ]] || fail "a 32-bit prefix was made"

# 64-bit programs still start, sourced and through scripts/wine-run.
version=$(sed -n 's/^!define QUENMOOR_VERSION_TEXT "\(.*\)"$/\1/p' "$x64/generated/windows-package.nsh")
(
  source "$root/scripts/wine-prefix" "$prefix" win64 || fail "no 64-bit prefix: $(cat "$prefix/.wine-prefix.log" 2>/dev/null)"
  out=$(wine "$x64/quenmoor-cli.exe" --version 2>&1 </dev/null | tr -d '\r')
  [[ $out == "quenmoor-cli $version" ]] || fail "sourced, quenmoor-cli.exe --version said: $out"
)
out=$("$root/scripts/wine-run" "$prefix" "$x64/quenmoor-cli.exe" --version 2>&1 </dev/null | tr -d '\r')
[[ $out == "quenmoor-cli $version" ]] || fail "through wine-run, quenmoor-cli.exe --version said: $out"

# The x86 downloads are checked without being run, and it is said why they were not.
out=$("$root/tests/package/check_windows_package.sh" "$x86" 2>&1) || fail "the x86 downloads' check failed: $out"
[[ $out == *"checked but not installed or run: "*"Exec format error"* ]] ||
  fail "the x86 downloads' check did not say why it ran nothing: $out"

# Those checks fail when a 64-bit program stands where the x86 one belongs: the x64 downloads
# described as x86 ones.
mkdir -p "$work/mislabelled/generated"
sed 's/^!define QUENMOOR_WINDOWS_ARCH "x64"$/!define QUENMOOR_WINDOWS_ARCH "x86"/' \
  "$x64/generated/windows-package.nsh" >"$work/mislabelled/generated/windows-package.nsh"
grep -q '^!define QUENMOOR_WINDOWS_ARCH "x86"$' "$work/mislabelled/generated/windows-package.nsh" ||
  fail "the x64 build's defines name no architecture"
cp "$x64"/Quenmoor-*.zip "$x64"/Quenmoor-*-setup-*.exe "$work/mislabelled/"
if out=$("$root/tests/package/check_windows_package.sh" "$work/mislabelled" 2>&1); then
  fail "64-bit downloads passed as x86 ones: $out"
fi
[[ $out == *"is pei-x86-64, not pei-i386 (x86)"* ]] || fail "the mislabelled downloads failed otherwise: $out"
echo "no 32-bit kernel: passed"
