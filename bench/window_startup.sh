#!/usr/bin/env bash
# Runs inside a virtual display: starts each window program RUNS times, alternating, and prints
# the medians and ratios of the time from launch until its window is mapped on the X display
# (WAIT_MAPPED waits for the map event, so nothing polls meanwhile) and of its peak resident
# memory (VmHWM) half a second after that, its first file loaded; and, at that moment, its private
# memory (RssAnon): the resident figure also counts pages of files mapped shared, which the kernel
# may map 2 MB at a time where such a mapping happens to lie 2 MB-aligned (wine's theme file does,
# in some programs' address layouts), without any memory of the program's own.
#   window_startup.sh [--traced] [--themed THEMED_WINDOW] RUNS WAIT_MAPPED QUENMOOR CAPTION
#                     BARE_WINDOW FILE [RUNNER...]
# CAPTION is QUENMOOR's window's, as its build gives it (the build folder's window-caption).
# RUNNER (wine, for the Windows programs) starts both programs, each as the process it launches,
# whose memory is read. FILE is given as QUENMOOR takes it. With --traced (the Windows programs)
# both write their start-up trace (QUENMOOR_START_TRACE), which gives the time until their
# window's first WM_PAINT too, and Quenmoor's trace is printed, each mark's median. With --themed,
# a third program (the bare window with the same visual styles and controls as QUENMOOR, titled
# "Themed Window") is timed in the same rotation, as the fair floor for a themed window.
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} # Qt wants one; a virtual display has none
traced=false themed=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --traced) traced=true && shift ;;
    --themed) themed=$2 && shift 2 ;;
    *) echo "window_startup.sh: unknown option $1" >&2 && exit 2 ;;
  esac
done
runs=$1 wait_mapped=$2 quenmoor=$3 caption=$4 bare=$5 file=$6
shift 6
runner=("$@")
# "wine" is a shell function where scripts/wine-prefix was sourced: started in the background it
# would be a subshell, not the program. Its loader is the process to measure.
[[ ${runner[0]:-} == wine && -n ${WINELOADER:-} ]] && runner[0]=$WINELOADER
name=$(basename "$quenmoor")

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
trace=$results/trace
# Under wine a Unix path would be read as one on the current drive: give it through Z:.
trace_given=$trace
[[ ${runner[0]:-} == *wine* ]] && trace_given="Z:${trace//\//\\}"

# Appends "launch-to-map-ms launch-to-paint-ms peak-kB private-kB" for one start of the program "$3" (with
# arguments "$4...") whose window is titled "$2" to the file "$1", and keeps its trace, in
# milliseconds since its launch, as "$1.N".
measure() {
  local out=$1 title=$2 program=$3 start mapped pid painted=- hwm private runs_done
  shift 2
  rm -f "$trace"
  coproc watch { exec "$wait_mapped" "$title"; }
  read -r _ <&"${watch[0]}" # it listens
  start=$(date +%s%N)
  QUENMOOR_START_TRACE=$trace_given "${runner[@]}" "$@" >/dev/null 2>&1 </dev/null &
  pid=$!
  read -r mapped <&"${watch[0]}"
  wait "$watch_PID" 2>/dev/null || true
  if $traced; then
    # (written in text mode: Windows programs end lines with CR LF)
    until grep -qsE $'\tfirst WM_PAINT\r?$' "$trace"; do sleep 0.01; done
  fi
  sleep 0.5
  # The launched process must be the program itself, not a launcher that started it.
  tr '\0' '\n' <"/proc/$pid/cmdline" | head -1 | grep -qiF "$(basename "$program")" || {
    echo "window_startup.sh: process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline")) is not" \
      "$(basename "$program") itself" >&2
    exit 1
  }
  hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
  private=$(awk '/RssAnon/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  if $traced; then
    runs_done=0
    [[ ! -f $out ]] || runs_done=$(wc -l <"$out")
    # The first line gives the process's creation in Unix time, the others each mark's time
    # after it.
    awk -F'\t' -v start="$start" '
      { sub(/\r$/, "") }
      NR == 1 { split($2, words, " "); created = words[4] - start / 1e6
                printf "%.3f\tlaunched -> process created\n", created; next }
      { printf "%.3f\t%s\n", created + $1, $3 }' "$trace" >"$out.$runs_done"
    painted=$(awk -F'\t' '$2 == "first WM_PAINT" { print $1; exit }' "$out.$runs_done")
  fi
  echo "$(((mapped - start) / 1000000)) $painted $hwm $private" >>"$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sort -n | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# "what: NAME A unit   bare window B unit   ratio A/B" for column $2 of the results, medians; for
# the times also the fastest run of each, which a loaded machine disturbs least. Against the
# results of side $4 ("bare", or "themed": the themed window) when given.
report() {
  local what=$1 column=$2 unit=$3 side=${4:-bare} label app floor
  label="$side window"
  app=$(cut -d' ' -f"$column" "$results/app" | median)
  floor=$(cut -d' ' -f"$column" "$results/$side" | median)
  printf "%s (median of %d): %s %s %s   %s %s %s   ratio %s\n" "$what" "$runs" "$name" \
    "$app" "$unit" "$label" "$floor" "$unit" "$(ratio "$app" "$floor")"
  [[ $unit == ms ]] || return 0
  app=$(cut -d' ' -f"$column" "$results/app" | fastest)
  floor=$(cut -d' ' -f"$column" "$results/$side" | fastest)
  printf "%s (fastest of %d): %s %s %s   %s %s %s   ratio %s\n" "$what" "$runs" "$name" \
    "$app" "$unit" "$label" "$floor" "$unit" "$(ratio "$app" "$floor")"
}

# Warm the caches (and wine's desktop) for both.
measure "$results/warm" 'Bare Window' "$bare"
[[ -z $themed ]] || measure "$results/warm" 'Themed Window' "$themed"
measure "$results/warm" "$caption" "$quenmoor" "$file"
for ((i = 0; i < runs; i++)); do
  measure "$results/app" "$caption" "$quenmoor" "$file"
  measure "$results/bare" 'Bare Window' "$bare"
  [[ -z $themed ]] || measure "$results/themed" 'Themed Window' "$themed"
done
report "launch to window mapped" 1 ms
[[ -z $themed ]] || report "launch to window mapped" 1 ms themed
if $traced; then
  report "launch to first WM_PAINT" 2 ms
  [[ -z $themed ]] || report "launch to first WM_PAINT" 2 ms themed
fi
report "peak resident memory" 3 kB
report "private memory (RssAnon)" 4 kB
if $traced; then
  echo "start-up trace of $name (median of $runs, ms since launch):"
  for side in app bare; do
    [[ $side == bare ]] && echo "start-up trace of the bare window (median of $runs, ms since launch):"
    cat "$results/$side".* | awk -F'\t' '!($2 in seen) { seen[$2] = 1; order[++n] = $2 } END {
      for (i = 1; i <= n; i++) print order[i] }' | while IFS= read -r mark; do
      printf "  %9.1f  %s\n" "$(cat "$results/$side".* |
        awk -F'\t' -v m="$mark" '$2 == m { print $1 }' | median)" "$mark"
    done
  done
fi
