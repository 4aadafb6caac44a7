#!/usr/bin/env bash
# Checks what a Windows user downloads, as left by scripts/package-windows: the zip's files and
# their line ends; the programs' icon, version records and manifests; then, under wine on a
# display of its own, that the installer installs silently (files, Start menu shortcut,
# uninstall entry, "Open with" entries that leave another program's default alone), that the
# installed programs start, and that the uninstaller takes all of it away again.
#   check_windows_package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ $# -eq 1 ]] || { echo "usage: check_windows_package.sh BUILD_DIR" >&2; exit 2; }
fail() { echo "windows package: $*" >&2; exit 1; }

# Wine creates a prefix properly only with a display: run again on one of our own.
if [[ -z ${QUENMOOR_PACKAGE_DISPLAY:-} ]]; then
  QUENMOOR_PACKAGE_DISPLAY=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi

build=$(realpath "$1")
defines=$build/generated/windows-package.nsh
[[ -f $defines ]] || fail "$defines is missing"
define() { sed -n "s/^!define $1 \"\(.*\)\"\$/\1/p" "$defines"; }
app=$(define QUENMOOR_APP_NAME)
version_text=$(define QUENMOOR_VERSION_TEXT)
four_part=$(define QUENMOOR_FOUR_PART_VERSION)
organization=$(define QUENMOOR_ORGANIZATION)
zip=$build/$(define QUENMOOR_ZIP_NAME)
setup=$build/$(define QUENMOOR_SETUP_NAME)
[[ -f $zip ]] || fail "$zip is missing"
[[ -f $setup ]] || fail "$setup is missing"
# Each architecture's programs and installer run in a prefix of that architecture: the x86 ones
# in a 32-bit one (which needs the 32-bit wine: without it they would exit 0 having done nothing,
# so every step below checks what was done).
arch=$(define QUENMOOR_WINDOWS_ARCH)
case $arch in
  x64) export WINEARCH=win64 && view=/reg:64 pe_format=pei-x86-64 ;;
  x86) export WINEARCH=win32 && view=/reg:32 pe_format=pei-i386 ;;
  *) fail "unknown architecture '$arch'" ;;
esac

# The check installs and uninstalls, and reads what that left in the registry and on drive C:,
# so it makes a prefix of its own rather than share the build's.
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
cleanup() {
  "$root/scripts/wine-prefix" --end "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT

# --- the zip -------------------------------------------------------------------------------
# It unpacks into one folder named as the zip is.
files=(Quenmoor.exe quenmoor-cli.exe README.txt LICENSE.txt)
top=$(basename "$zip" .zip)
listed=$(unzip -Z1 "$zip")
[[ $listed == "$(printf "$top/%s\n" '' "${files[@]}")" ]] || fail "the zip holds: ${listed//$'\n'/ }"
unzip -q "$zip" -d "$work/unzipped"
mv "$work/unzipped/$top" "$work/zip"
for text in README.txt LICENSE.txt; do
  file=$work/zip/$text
  [[ -s $file ]] || fail "$text is empty"
  ! grep -qv $'\r$' "$file" || fail "$text has a line without CRLF: $(grep -nv $'\r$' "$file" | head -1)"
  [[ $(tail -c 1 "$file" | od -An -tx1) == ' 0a' ]] || fail "$text does not end with a line end"
done
sed 's/\r$//' "$work/zip/LICENSE.txt" | cmp -s - "$root/LICENSE" || fail "LICENSE.txt is not LICENSE"
# What README.txt tells of the window is what the README tells, in plain text.
bullet() { # FILE WORDS: the list item starting with WORDS, markup and line breaks gone
  sed 's/\r$//; s/\*\*//g; s/`//g' "$1" |
    awk -v start="- $2" '!done && index($0, start) == 1 { on = 1; print; next }
      on && (/^- / || /^$/) { on = 0; done = 1 } on' | tr -s ' \n' '  '
}
for words in 'File > Load' 'Change the numbers' 'Enter or Space' 'Cancel does nothing'; do
  readme=$(bullet "$root/README.md" "$words")
  [[ -n $readme ]] || fail "README.md has no item '$words'"
  [[ $(bullet "$work/zip/README.txt" "$words") == "$readme" ]] ||
    fail "README.txt's item '$words' differs from README.md's: $(bullet "$work/zip/README.txt" "$words")"
done
for usage in 'quenmoor-cli show FILE...' 'quenmoor-cli set [--stars-left N] [--lives N] FILE...'; do
  grep -qF -- "$usage" "$work/zip/README.txt" || fail "README.txt does not show '$usage'"
done

# --- resources of the programs and the installer ------------------------------------------
icon_listing='--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=2 --width=16 --height=16 --bit-depth=4 --palette-size=16
--icon --index=3 --width=48 --height=48 --bit-depth=4 --palette-size=16
--icon --index=4 --width=32 --height=32 --bit-depth=8 --palette-size=256
--icon --index=5 --width=48 --height=48 --bit-depth=8 --palette-size=256
--icon --index=6 --width=16 --height=16 --bit-depth=8 --palette-size=256'
[[ $(icotool -l "$root/resources/windows/quenmoor.ico") == "$icon_listing" ]] ||
  fail "resources/windows/quenmoor.ico: $(icotool -l "$root/resources/windows/quenmoor.ico")"

# Explorer shows a program's first icon group: named groups sort before numbered ones, and
# numbers in ascending order, which is the order wrestool lists them in.
first_icon() {
  local name
  name=$(wrestool -l --type=14 "$1" | head -1 | sed -n 's/.*--name=\([^ ]*\) .*/\1/p')
  [[ -n $name ]] || fail "$(basename "$1") has no icon"
  wrestool -x --type=14 --name="$name" "$1" -o "$work/icon.ico"
  icotool -l "$work/icon.ico"
}
# The version record as Windows reads it, one line each, blanks at the start dropped.
version_record() {
  x86_64-w64-mingw32-windres -i "$1" -O rc | sed -n '/VERSIONINFO/,/^END/{s/^ *//;p}'
}
check_version_record() { # FILE LINE...
  local file=$1 record line
  shift
  record=$(version_record "$file")
  [[ $(grep -c VERSIONINFO <<<"$record") -eq 1 ]] || fail "$(basename "$file") has not one version record"
  grep -q '^VALUE "FileDescription", "[^"]' <<<"$record" || fail "$(basename "$file") has no FileDescription"
  for line in "$@"; do
    grep -qixF -- "$line" <<<"$record" || fail "$(basename "$file")'s version record lacks $line"
  done
}
# The window's record holds exactly these strings, in this language, and no others.
check_exact_strings() { # FILE LINE...
  local file=$1 strings
  shift
  strings=$(version_record "$file" | grep -E '^(VALUE "[A-Za-z]+", "|BLOCK "[0-9A-F]{8}")' | sort)
  [[ $strings == "$(printf '%s\n' "$@" | sort)" ]] ||
    fail "$(basename "$file")'s version strings are:$(echo; echo "$strings")"
}
numbers=${four_part//./, }
common_record=(
  "FILEVERSION $numbers" "PRODUCTVERSION $numbers" 'BLOCK "040904B0"'
  "VALUE \"CompanyName\", \"$organization\"" "VALUE \"ProductName\", \"$app\""
  "VALUE \"FileVersion\", \"$version_text\"" "VALUE \"ProductVersion\", \"$version_text\""
  'VALUE "Translation", 0x409, 1200')
window_strings=('BLOCK "040904B0"'
  "VALUE \"CompanyName\", \"$organization\"" "VALUE \"ProductName\", \"$app\""
  "VALUE \"FileVersion\", \"$version_text\"" "VALUE \"ProductVersion\", \"$version_text\""
  "VALUE \"InternalName\", \"$app\"" 'VALUE "OriginalFilename", "Quenmoor.exe"')
record=$(version_record "$work/zip/Quenmoor.exe")
for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" 'VALUE "Translation", 0x409, 1200'; do
  grep -qixF -- "$line" <<<"$record" || fail "Quenmoor.exe's version record lacks $line"
done
check_exact_strings "$work/zip/Quenmoor.exe" "${window_strings[@]}"
check_version_record "$work/zip/quenmoor-cli.exe" "${common_record[@]}" \
  'VALUE "InternalName", "quenmoor-cli"' 'VALUE "OriginalFilename", "quenmoor-cli.exe"'
check_version_record "$setup" "${common_record[@]}"
for program in "$work/zip/Quenmoor.exe" "$setup"; do
  [[ $(first_icon "$program") == "$icon_listing" ]] ||
    fail "$(basename "$program")'s icon: $(first_icon "$program")"
done

manifest() { wrestool -x --type=24 --name=1 -R "$1" | tr '\n' ' '; }
window_manifest=$(manifest "$work/zip/Quenmoor.exe") || fail "Quenmoor.exe has no manifest"
cli_manifest=$(manifest "$work/zip/quenmoor-cli.exe") || fail "quenmoor-cli.exe has no manifest"
long_paths='<longPathAware[^>]*>true</longPathAware>'
grep -q "$long_paths" <<<"$window_manifest" || fail "Quenmoor.exe's manifest lacks longPathAware"
grep -q "$long_paths" <<<"$cli_manifest" || fail "quenmoor-cli.exe's manifest lacks longPathAware"
for part in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>true/pm</dpiAware>' \
  '>PerMonitorV2' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
  '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
  grep -qF -- "$part" <<<"$window_manifest" || fail "Quenmoor.exe's manifest lacks $part"
done

# Each program is one of the build's architecture, and imports only DLLs every Windows has:
# the command line the kernel's and the C runtime's, the window those and the window system's.
pe_format() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format \(.*\)$/\1/p'; }
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]'; }
check_imports() { # PROGRAM ALLOWED...
  local program=$1 dll
  shift
  for dll in $(imports "$program"); do
    [[ " $* " == *" $dll "* ]] || fail "$(basename "$program") imports $dll"
  done
  [[ $(imports "$program") == *kernel32.dll* ]] || fail "$(basename "$program") imports no kernel32.dll"
}
for program in "$work/zip/Quenmoor.exe" "$work/zip/quenmoor-cli.exe" "$setup"; do
  format=$(pe_format "$program")
  [[ $format == "$pe_format" ]] ||
    fail "$(basename "$program") is ${format:-not a Windows program}, not $pe_format ($arch)"
done
check_imports "$work/zip/quenmoor-cli.exe" kernel32.dll msvcrt.dll
check_imports "$work/zip/Quenmoor.exe" kernel32.dll msvcrt.dll user32.dll gdi32.dll comctl32.dll \
  comdlg32.dll shell32.dll

# --- install, start and uninstall under wine -----------------------------------------------
if [[ $arch == x86 ]] && ! why=$("$root/scripts/wine-prefix" --can-run x86); then
  echo "windows package: the x86 downloads were checked but not installed or run: $why"
  exit 0
fi
source "$root/scripts/wine-prefix" "$WINEPREFIX" "$WINEARCH" || fail "wine could not create its prefix"

unix_path() { # C:\A\B -> the same file in the prefix
  local path=${1//\\//}
  echo "$WINEPREFIX/drive_c${path#C:}"
}
reg_dump() { wine reg query "$1" $view </dev/null 2>/dev/null | tr -d '\r'; }
reg_exists() { wine reg query "$1" $view </dev/null >/dev/null 2>&1; }
expect_values() { # KEY 'NAME|TYPE|DATA'...
  local key=$1 dump entry name type data
  shift
  dump=$(reg_dump "$key") || fail "$key is missing"
  for entry in "$@"; do
    IFS='|' read -r name type data <<<"$entry"
    grep -qxF -- "    $name    $type    $data" <<<"$dump" ||
      fail "$key: no $name $type '$data' in:$(echo; echo "$dump")"
  done
}
wait_for() { # SECONDS DESCRIPTION COMMAND...
  local limit=$1 what=$2 deadline=$((SECONDS + $1))
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || fail "no $what after $limit s"
    sleep 0.2
  done
}

classes='HKLM\Software\Classes'
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app"
progid=$app.SaveState
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/$app.lnk
# Another program's association, which installing and uninstalling must leave as it is.
wine reg add "$classes\\.gs3" /ve /d Emulator.SaveState /f $view </dev/null >/dev/null 2>&1
wine reg add "$classes\\.gs3\\OpenWithProgids" /v Emulator.SaveState /d '' /f $view </dev/null >/dev/null 2>&1

window_shown() { xdotool search --name "^$app" >/dev/null 2>&1; }
window_gone() { ! window_shown; }
# The default folder, then one given with /D= (read raw, so it cannot hold a blank).
for round in "|C:\\Program Files\\$app" '/D=C:\Games\Quenmoor|C:\Games\Quenmoor'; do
  IFS='|' read -r folder_arg dir <<<"$round"
  echo "windows package: installing into $dir"
  wine "$setup" /S ${folder_arg:+"$folder_arg"} </dev/null >/dev/null 2>&1 || fail "the installer failed"

  folder=$(unix_path "$dir")
  installed=$(find "$folder" -mindepth 1 -printf '%P\n' | sort)
  [[ $installed == "$(printf '%s\n' "${files[@]}" Uninstall.exe | sort)" ]] ||
    fail "$dir holds: ${installed//$'\n'/ }"
  for file in "${files[@]}"; do
    cmp -s "$work/zip/$file" "$folder/$file" || fail "the installed $file differs from the zip's"
  done
  [[ -f $shortcut ]] || fail "no Start menu shortcut"
  strings "$shortcut" | grep -qxF "$dir\\Quenmoor.exe" || fail "the shortcut does not start $dir\\Quenmoor.exe"

  expect_values "$uninstall_key" "DisplayName|REG_SZ|$app" "DisplayVersion|REG_SZ|$version_text" \
    "DisplayIcon|REG_SZ|$dir\\Quenmoor.exe" "Publisher|REG_SZ|$organization" \
    "InstallLocation|REG_SZ|$dir" "UninstallString|REG_SZ|\"$dir\\Uninstall.exe\"" \
    "QuietUninstallString|REG_SZ|\"$dir\\Uninstall.exe\" /S" 'NoModify|REG_DWORD|0x1' \
    'NoRepair|REG_DWORD|0x1'
  size=$(reg_dump "$uninstall_key" | sed -n 's/^    EstimatedSize    REG_DWORD    \(0x[0-9a-f]*\)$/\1/p')
  kilobytes=$(($(cat "$folder"/* | wc -c) / 1024))
  [[ -n $size ]] || fail "no EstimatedSize"
  ((size >= kilobytes - 1 && size <= kilobytes + 5)) ||
    fail "EstimatedSize is '$size' for $kilobytes KiB of files"

  command="\"$dir\\Quenmoor.exe\" \"%1\""
  expect_values "$classes\\$progid\\shell\\open\\command" "(Default)|REG_SZ|$command"
  expect_values "$classes\\Applications\\Quenmoor.exe\\shell\\open\\command" "(Default)|REG_SZ|$command"
  types=()
  for n in {0..9}; do
    expect_values "$classes\\.gs$n\\OpenWithProgids" "$progid|REG_NONE|"
    types+=(".gs$n|REG_SZ|")
  done
  expect_values "$classes\\Applications\\Quenmoor.exe\\SupportedTypes" "${types[@]}"
  expect_values "$classes\\Applications\\Quenmoor.exe" "FriendlyAppName|REG_SZ|$app"
  expect_values "$classes\\.gs3" '(Default)|REG_SZ|Emulator.SaveState'
  expect_values "$classes\\.gs3\\OpenWithProgids" 'Emulator.SaveState|REG_SZ|'

  # Both programs start from where the installer put them: the command line from the folder
  # the uninstall entry names, the window from the Start menu shortcut.
  location=$(reg_dump "$uninstall_key" | sed -n 's/^    InstallLocation    REG_SZ    //p')
  answer=$(wine "$location\\quenmoor-cli.exe" --version </dev/null 2>&1 | tr -d '\r') ||
    fail "quenmoor-cli.exe --version failed: $answer"
  [[ $answer == "quenmoor-cli $version_text" ]] || fail "quenmoor-cli.exe --version said: $answer"
  wine start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$app.lnk" </dev/null >/dev/null 2>&1 ||
    fail "the shortcut did not start"
  wait_for 30 "window from the shortcut" window_shown
  # Ended by its process id: wine's taskkill does not find programs of a prefix once the 32-bit
  # wine is installed as well. Only this prefix's Quenmoor.exe is looked for.
  end_program() {
    local pid
    for pid in $(pgrep -x Quenmoor.exe); do
      { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
        kill "$pid"
    done
    window_gone
  }
  wait_for 30 "end of Quenmoor.exe" end_program

  echo "windows package: uninstalling from $dir"
  quiet=$(reg_dump "$uninstall_key" | sed -n 's/^    QuietUninstallString    REG_SZ    //p')
  [[ $quiet =~ ^\"([^\"]+)\"\ /S$ ]] || fail "QuietUninstallString is '$quiet'"
  wine "${BASH_REMATCH[1]}" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  # It goes on from a copy of itself in %TEMP%; removing the uninstall entry is its last step.
  uninstalled() { ! reg_exists "$uninstall_key" && [[ ! -e $folder ]]; }
  wait_for 60 "uninstall" uninstalled

  [[ ! -e $shortcut ]] || fail "the shortcut is still there"
  for key in "$classes\\$progid" "$classes\\Applications\\Quenmoor.exe" "$classes\\.gs"{0,1,2,4,5,6,7,8,9}; do
    ! reg_exists "$key" || fail "$key is still there"
  done
  expect_values "$classes\\.gs3" '(Default)|REG_SZ|Emulator.SaveState'
  expect_values "$classes\\.gs3\\OpenWithProgids" 'Emulator.SaveState|REG_SZ|'
  ! reg_dump "$classes\\.gs3\\OpenWithProgids" | grep -qF "$progid" || fail ".gs3 still lists $progid"
done
# --- over a running program, again, and into another folder -------------------------------
games=$(unix_path 'C:\Games') other=$(unix_path 'C:\Other')
[[ ! -e $games && ! -e $other ]] || fail "C:\Games or C:\Other is left from before"
install() { wine "$setup" /S "$@" </dev/null >/dev/null 2>&1; }
location() { reg_dump "$uninstall_key" | sed -n 's/^    InstallLocation    REG_SZ    //p'; }
echo "windows package: installing into C:\Games\Quenmoor, where neither folder exists"
install '/D=C:\Games\Quenmoor' || fail "the installer failed"
[[ -f $games/Quenmoor/Quenmoor.exe ]] || fail "nothing installed into C:\Games\Quenmoor"

# What the windows show, read from another process (tests/e2e/window_probe.cpp): one line per
# window and per control, CLASS#N<TAB>TEXT.
probe=$build/tests/ui/win32/window_probe.exe
[[ -f $probe ]] || fail "$probe is missing: build the tests too"
shows() { # EXTENDED-REGEX: whether a line of what is shown matches it
  local shown
  shown=$(wine "$probe" </dev/null 2>/dev/null | tr -d '\r')
  grep -qE -- "$1" <<<"$shown"
}

# Either program running stops both installer and uninstaller, which then change nothing: the
# window, and the command-line tool in the middle of a batch (its output, a pipe nobody reads
# yet, full).
save_state=$games/Quenmoor/b.gs0
{ printf GST; head -c 42440 /dev/zero; } >"$save_state"
batch=()
# 400 names make 15 KiB of output, more than the C runtime's buffer and the pipe, made as small
# as it can be, hold. The program reads every file before it writes its first line.
for _ in {1..400}; do batch+=(b.gs0); done
mkfifo "$work/batch-output"
for program in Quenmoor.exe quenmoor-cli.exe; do
  echo "windows package: installing and uninstalling while $program runs"
  echo "the user's own text" >"$games/Quenmoor/README.txt"
  if [[ $program == Quenmoor.exe ]]; then
    (exec "$WINELOADER" 'C:\Games\Quenmoor\Quenmoor.exe' </dev/null >/dev/null 2>&1) &
    running=$!
    wait_for 30 "window of the installed program" window_shown
  else
    # Opened both ways, so neither this open nor the program's blocks; nothing reads it yet.
    exec 3<>"$work/batch-output"
    # F_SETPIPE_SZ (1031), through perl, which every Debian system has.
    perl -e 'fcntl(STDIN, 1031, 4096) or die "$!\n"' <&3 || fail "the pipe could not be made smaller"
    (cd "$games/Quenmoor" && exec "$WINELOADER" 'C:\Games\Quenmoor\quenmoor-cli.exe' show "${batch[@]}" \
      </dev/null >"$work/batch-output" 2>/dev/null) &
    running=$!
    # Its first line shows it is past its start.
    IFS= read -r -t 60 first <&3 || fail "quenmoor-cli.exe wrote nothing in 60 s"
    [[ $first == b.gs0:* ]] || fail "quenmoor-cli.exe wrote: $first"
  fi
  status=0
  install || status=$?
  ((status == 2)) || fail "the installer exited $status, not 2, over a running $program"
  [[ $(cat "$games/Quenmoor/README.txt") == "the user's own text" ]] ||
    fail "the installer changed files over a running $program"
  # In place (_?=), so the uninstaller's own status comes back.
  status=0
  wine 'C:\Games\Quenmoor\Uninstall.exe' /S '_?=C:\Games\Quenmoor' </dev/null >/dev/null 2>&1 || status=$?
  ((status == 2)) || fail "the uninstaller exited $status, not 2, over a running $program"
  for file in "${files[@]}" Uninstall.exe; do
    [[ -f $games/Quenmoor/$file ]] || fail "the uninstaller removed $file while $program ran"
  done
  reg_exists "$uninstall_key" || fail "the uninstaller removed its entry while $program ran"
  [[ -f $shortcut ]] || fail "the uninstaller removed the shortcut while $program ran"
  # Asked, it offers Retry and Cancel, and Cancel (Esc) changes nothing either.
  (exec "$WINELOADER" "$setup" </dev/null >/dev/null 2>&1) &
  asking=$!
  wait_for 60 "question of the installer" shows $'^Static#[0-9]+\t'"$app is running. Close it, then press Retry."
  shows $'^Button#[0-9]+\t&Retry\t' && shows $'^Button#[0-9]+\tCancel\t' ||
    fail "the installer's question does not offer Retry and Cancel"
  xdotool key Escape
  status=0
  wait "$asking" || status=$?
  ((status == 2)) || fail "the installer exited $status, not 2, when Cancel was pressed over a running $program"
  [[ $(cat "$games/Quenmoor/README.txt") == "the user's own text" ]] ||
    fail "the installer changed files over a running $program when asked"
  if [[ $program == Quenmoor.exe ]]; then
    kill "$running"
    wait "$running" 2>/dev/null || true
    wait_for 30 "end of Quenmoor.exe" window_gone
  else
    # Its output read lets it finish its batch.
    cat <&3 >/dev/null &
    reader=$!
    wait "$running" || fail "quenmoor-cli.exe failed its batch"
    kill "$reader"
    wait "$reader" 2>/dev/null || true
    exec 3<&-
  fi
done
rm "$save_state"

# The line under the installer's pages names the product, not the tool that made it.
echo "windows package: what the installer shows"
(exec "$WINELOADER" "$setup" </dev/null >/dev/null 2>&1) &
asking=$!
wait_for 60 "installer window" shows $'^window\t'"$app Setup"
shows $'^Static#[0-9]+\t'"$app $version_text"$' ?\t' || fail "the installer does not show '$app $version_text'"
! shows 'Nullsoft' || fail "the installer shows: $(wine "$probe" </dev/null 2>/dev/null | grep Nullsoft)"
kill "$asking"
wait "$asking" 2>/dev/null || true

echo "windows package: installing again, with no folder given"
install || fail "the installer failed"
[[ $(location) == 'C:\Games\Quenmoor' ]] || fail "installed again into '$(location)', not where it was"
cmp -s "$work/zip/README.txt" "$games/Quenmoor/README.txt" || fail "the installer did not replace README.txt"

echo "windows package: installing into C:\Other\Quenmoor, replacing C:\Games\Quenmoor"
install '/D=C:\Other\Quenmoor' || fail "the installer failed"
[[ $(location) == 'C:\Other\Quenmoor' ]] || fail "the uninstall entry names '$(location)'"
[[ ! -e $games ]] || fail "C:\Games (made by the installer) is still there: $(find "$games")"
strings "$shortcut" | grep -qxF 'C:\Other\Quenmoor\Quenmoor.exe' || fail "the shortcut does not start the new copy"
# A file of the user's in a folder the installer made keeps that folder.
echo keep >"$other/keep.txt"
wine 'C:\Other\Quenmoor\Uninstall.exe' /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
gone() { ! reg_exists "$uninstall_key" && [[ ! -e $other/Quenmoor ]]; }
wait_for 60 "uninstall" gone
[[ -f $other/keep.txt ]] || fail "the uninstaller removed C:\Other, which holds a file of the user's"
[[ -d $(unix_path 'C:\Program Files') ]] || fail "the uninstaller removed C:\Program Files"

# --- the x86 installer on 64-bit Windows goes into %ProgramFiles(x86)% ----------------------
if [[ $WINEARCH == win32 ]]; then
  echo "windows package: installing the x86 installer on 64-bit Windows"
  "$root/scripts/wine-prefix" --end "$WINEPREFIX"
  source "$root/scripts/wine-prefix" "$work/prefix64" win64 || fail "wine could not create its 64-bit prefix"
  install || fail "the installer failed on 64-bit Windows"
  folder=$(unix_path 'C:\Program Files (x86)\Quenmoor')
  installed=$(find "$folder" -mindepth 1 -printf '%P\n' 2>/dev/null | sort)
  [[ $installed == "$(printf '%s\n' "${files[@]}" Uninstall.exe | sort)" ]] ||
    fail "C:\Program Files (x86)\Quenmoor holds: ${installed//$'\n'/ }"
  [[ ! -e $(unix_path 'C:\Program Files\Quenmoor') ]] || fail "it installed into C:\Program Files"
  [[ $(location) == 'C:\Program Files (x86)\Quenmoor' ]] || fail "the uninstall entry names '$(location)'"
fi

# --- one install per machine: the x64 installer replaces an install of the x86 one ----------
# Both use the same uninstall key name (each in its own registry view), file-type keys and
# shortcut, so an install of either replaces one of the other.
if [[ $WINEARCH == win64 ]]; then
  x86_setup=$(dirname "$build")/build-windows-x86/$(basename "$setup" | sed 's/x64\.exe$/x86.exe/')
  if ! why=$("$root/scripts/wine-prefix" --can-run x86); then
    echo "windows package: one install per machine: skipped, as 32-bit programs cannot run here: $why"
  elif [[ ! -f $x86_setup ]]; then
    echo "windows package: one install per machine: skipped, as there is no x86 installer ($x86_setup)"
  else
    echo "windows package: installing the x86 installer, then the x64 one, then uninstalling"
    wine "$x86_setup" /S </dev/null >/dev/null 2>&1 || fail "the x86 installer failed"
    x86_folder=$(unix_path 'C:\Program Files (x86)\Quenmoor')
    [[ -f $x86_folder/Quenmoor.exe ]] || fail "the x86 installer installed nothing"
    wine reg query "$uninstall_key" /reg:32 </dev/null >/dev/null 2>&1 || fail "the x86 install has no uninstall entry"
    install || fail "the x64 installer failed over the x86 install"
    [[ ! -e $x86_folder ]] || fail "the x86 install is still there: $(find "$x86_folder")"
    ! wine reg query "$uninstall_key" /reg:32 </dev/null >/dev/null 2>&1 || fail "the x86 uninstall entry is still there"
    [[ $(location) == 'C:\Program Files\Quenmoor' ]] || fail "the uninstall entry names '$(location)'"
    strings "$shortcut" | grep -qxF 'C:\Program Files\Quenmoor\Quenmoor.exe' || fail "the shortcut does not start the x64 install"
    expect_values "$classes\\$progid\\shell\\open\\command" \
      '(Default)|REG_SZ|"C:\Program Files\Quenmoor\Quenmoor.exe" "%1"'
    wine 'C:\Program Files\Quenmoor\Uninstall.exe' /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
    removed() { ! reg_exists "$uninstall_key" && [[ ! -e $(unix_path 'C:\Program Files\Quenmoor') ]]; }
    wait_for 60 "uninstall" removed
    [[ ! -e $shortcut ]] || fail "the shortcut is still there"
    for key in "$classes\\$progid" "$classes\\Applications\\Quenmoor.exe" "$classes\\.gs0"; do
      ! reg_exists "$key" || fail "$key is still there"
    done
  fi
fi

echo "windows package: zip, resources, install, start, replace and uninstall all passed"
