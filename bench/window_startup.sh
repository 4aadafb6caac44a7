#!/usr/bin/env bash
# Runs inside a virtual display: starts each window program RUNS times, alternating, measures
# the time until its window is visible (polling xdotool, no sleeps) and its peak resident memory
# (VmHWM) once shown, and prints medians and the ratios.
#   window_startup.sh RUNS QUENMOOR BARE_WINDOW FILE [RUNNER...]
# RUNNER (wine, for the Windows programs) starts both programs; FILE is given as QUENMOOR takes it.
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} # Qt wants one; a virtual display has none
runs=$1 quenmoor=$2 bare=$3 file=$4
shift 4
runner=("$@")
name=$(basename "$quenmoor")

# prints "milliseconds kilobytes" for one start of the command "$2..." whose window is titled "$1"
measure() {
  local title=$1 start end pid hwm
  shift
  start=$(date +%s%N)
  "${runner[@]}" "$@" >/dev/null 2>&1 </dev/null &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do :; done
  end=$(date +%s%N)
  hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The next start must not find this one's window.
  while xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do :; done
  echo "$(( (end - start) / 1000000 )) $hwm"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
measure '^Bare Window$' "$bare" >/dev/null # warm the caches for both
measure '^Quenmoor 1\.0$' "$quenmoor" "$file" >/dev/null
for ((i = 0; i < runs; i++)); do
  measure '^Quenmoor 1\.0$' "$quenmoor" "$file" >>"$results/app"
  measure '^Bare Window$' "$bare" >>"$results/bare"
done
app_ms=$(cut -d' ' -f1 "$results/app" | median)
bare_ms=$(cut -d' ' -f1 "$results/bare" | median)
app_kb=$(cut -d' ' -f2 "$results/app" | median)
bare_kb=$(cut -d' ' -f2 "$results/bare" | median)
printf "start to shown (median of %d): %s %s ms   bare window %s ms   ratio %s\n" "$runs" "$name" \
  "$app_ms" "$bare_ms" "$(awk -v a="$app_ms" -v b="$bare_ms" 'BEGIN { printf "%.3f", a / b }')"
printf "peak resident memory (median): %s %s kB   bare window %s kB   ratio %s\n" "$name" \
  "$app_kb" "$bare_kb" "$(awk -v a="$app_kb" -v b="$bare_kb" 'BEGIN { printf "%.3f", a / b }')"
