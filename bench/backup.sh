#!/usr/bin/env bash
# Prints the time and disk space of quenmoor-cli's backups beside `cp --sparse=always` of the
# same files: one 5 GiB sparse save state, and 10,000 save states with 16 at once.
#   bench/backup.sh QUENMOOR_CLI WORK_FOLDER
# Needs hyperfine and jq. Figures only: nothing here passes or fails.
set -euo pipefail
cli=$1 work=$2
sample=$(cd "$(dirname "$0")/.." && pwd)/scripts/make-sample

# mean seconds of command $2 in hyperfine's JSON file $1
mean() { jq -r ".results[$2].mean" "$1"; }
kib() { du -sk "$@" | awk '{ s += $1 } END { print s }'; }

echo "== backup of a 5 GiB sparse save state: quenmoor-cli set --backup against cp --sparse=always"
mkdir "$work/sparse"
"$sample" "$work/sparse/huge.gs0"
truncate -s 5G "$work/sparse/huge.gs0"
hyperfine -N --warmup 1 --runs 10 --export-json "$work/sparse.json" --style basic \
  "$cli set --backup --lives 7 $work/sparse/huge.gs0" \
  "cp --sparse=always $work/sparse/huge.gs0 $work/sparse/huge.cp" >/dev/null
printf "set --backup: %.1f ms, backup %s KiB on disk   cp: %.1f ms, copy %s KiB   (original %s KiB)\n" \
  "$(jq -r '.results[0].mean * 1000' "$work/sparse.json")" "$(kib "$work/sparse/huge.gs0.bak")" \
  "$(jq -r '.results[1].mean * 1000' "$work/sparse.json")" "$(kib "$work/sparse/huge.cp")" \
  "$(kib "$work/sparse/huge.gs0")"
rm -rf "$work/sparse"

echo "== backup of 10,000 save states, 16 at once: quenmoor-cli set --backup -j 16 against one cp --sparse=always"
mkdir "$work/many" "$work/copies"
"$sample" "$work/many/0.gs0"
seq 1 9999 | sed "s|.*|$work/many/&.gs0|" >"$work/many.list"
xargs -a "$work/many.list" sh -c 'tee "$@" <"$0" >/dev/null' "$work/many/0.gs0"
# Through a shell, which expands the glob: 10,000 names are too long for one argument.
hyperfine --warmup 1 --runs 5 --export-json "$work/many.json" --style basic \
  "$cli set --backup --lives 7 -j 16 $work/many/*.gs0" \
  "cp --sparse=always $work/many/*.gs0 $work/copies/" >/dev/null
printf "set --backup -j 16: %.3f s, backups %s KiB on disk   cp: %.3f s, copies %s KiB   (originals %s KiB)\n" \
  "$(mean "$work/many.json" 0)" "$(kib "$work"/many/*.bak)" \
  "$(mean "$work/many.json" 1)" "$(kib "$work/copies")" "$(kib "$work"/many/*.gs0)"
rm -rf "$work/many" "$work/copies" "$work/many.list"
