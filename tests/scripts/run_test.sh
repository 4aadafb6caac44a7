#!/usr/bin/env bash
# scripts/run called from another folder, with no display: the file named is the one in the
# caller's folder, shown through the command-line fallback, whose message names it.
#   run_test.sh BUILD_DIR   (a build folder of its own, never the one the tests run from)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without a display only the command-line tool is needed, so that is all this folder builds;
# scripts/run keeps the cached choice.
cmake -S "$repo" -B "$build_dir" -G Ninja -DQUENMOOR_QT_WINDOW=OFF -DBUILD_TESTING=OFF >/dev/null

mkdir -p "$work/saves/sub"
"$repo/scripts/make-sample" "$work/saves/my save.gs0" 7 9
"$repo/scripts/make-sample" "$work/saves/up.gs0" 200 0
# An escape sequence that would clear the screen, and U+202E, which would turn the line round.
tricky=$'e\033[2J\u202Ex.gs0'
"$repo/scripts/make-sample" "$work/saves/$tricky" 3 4

# name | folder it is called from | how scripts/run is named | FILE | exit status |
#   standard output (\n between lines) | text expected on standard error
cases=(
  "a name with a blank, run by its full path|saves|absolute|my save.gs0|0|Stars Left: 7\nLives: 9|Here is my save.gs0 through it:"
  "a name going up a folder, run by a relative path|saves/sub|relative|../up.gs0|0|Stars Left: 200\nLives: 0|Here is ../up.gs0 through it:"
  "a missing file is named as given|saves|relative|nothing.gs0|1||nothing.gs0"
  "a name that would mislead is shown escaped|saves|absolute|$tricky|0|Stars Left: 3\nLives: 4|Here is \$'e\\E[2J\\342\\200\\256x.gs0' through it:"
  "no file: only the hint|saves|absolute||1||quenmoor-cli show FILE"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name folder how file want_status want_out want_err <<<"$entry"
  want_out=$(printf '%b' "$want_out")
  run=$repo/scripts/run
  [[ $how == absolute ]] || run=$(realpath --relative-to="$work/$folder" "$run")
  arguments=()
  [[ -z $file ]] || arguments=("$file")
  status=0
  (cd "$work/$folder" && env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$build_dir" \
    "$run" "${arguments[@]}" >"$work/out" 2>"$work/err") || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")

  problems=()
  ((status == want_status)) || problems+=("exit status $status, expected $want_status")
  [[ $out == "$want_out" ]] || problems+=("standard output: '$out', expected '$want_out'")
  [[ $err == *"$want_err"* ]] || problems+=("standard error lacks '$want_err'")
  [[ -z $file || $err != *"Here is FILE"* ]] || problems+=("the message says FILE instead of the name")
  [[ $err != *[$'\033'$'\u202E']* ]] || problems+=("an escape sequence or U+202E reached the terminal raw")
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    printf 'run_test: %s:\n' "$name" >&2
    printf '  %s\n' "${problems[@]}" "standard error: $err" >&2
  fi
done
((failures == 0)) || exit 1
echo "run_test: all cases passed"
