#!/usr/bin/env bash
# kavrocheck on collections, against cat and against kavroscan run once per
# file, interleaved, and its peak memory on large files at -j 16.
#   bench/collection.sh [ROUNDS]     (default 7 rounds; at least 5)
# Environment: BENCH_DIR (default /tmp/kavroscan-bench; about 1.2 GiB),
# BENCH_FILES (program files in the folder, default 8000), BENCH_KEEP=1
# keeps the inputs for the next run.
set -euo pipefail
rounds=${1:-7}
[ "$rounds" -ge 5 ] || { echo "at least 5 rounds" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time as /usr/bin/time (Debian: time)" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-bench}
files=${BENCH_FILES:-8000}
mkdir -p "$dir"
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$dir/collection" "$dir/large"' EXIT

echo "building the release programs and the input generator..."
cmake --preset release -DKAVROSCAN_BENCH_INPUTS=ON >/dev/null
cmake --build --preset release >/dev/null
kavrocheck="$top/build/release/kavrocheck"
kavroscan="$top/build/release/kavroscan"
make_input="$top/build/release/bench/kavroscan_make_input"

folder=$dir/collection
if [ "$(find "$folder" -type f 2>/dev/null | wc -l)" != "$files" ]; then
  rm -rf "$folder"
  "$make_input" folder "$folder" "$files"
fi
# Large files for the memory bound: program files streamed, disk images and
# cartridges read whole, all at once on 16 threads.
large=$dir/large
if [ ! -d "$large" ]; then
  mkdir -p "$large"
  for i in $(seq 1 16); do "$make_input" program $((64 * 1024 * 1024 + i)) >"$large/big$i.prg"; done
  for i in $(seq 1 24); do "$make_input" random 819200 >"$large/disk$i.d81"; done
  for i in $(seq 1 16); do "$make_input" random $((15 * 1024 * 1024 + i)) >"$large/cart$i.crt"; done
fi
find "$folder" "$large" -type f -print0 | xargs -0 cat >/dev/null  # into the page cache

# shellcheck source=bench/timing.sh
. "$top/bench/timing.sh"
cat_all() { find "$folder" -type f -print0 | xargs -0 cat; }
cat_eight() { find "$folder" -type f -print0 | xargs -0 -P 8 -n 1000 cat; }
kavroscan_each() { find "$folder" -type f -print0 | xargs -0 -P "$(nproc)" -n1 "$kavroscan"; }

cats=() checks=() plains=() scans=() ratios=() plain_ratios=() trace_ratios=() eight_ratios=() thread_ratios=()
for ((r = 0; r < rounds; r++)); do
  c=$(seconds cat_all)
  k=$(seconds "$kavrocheck" -q --format=csv "$folder")
  n=$(seconds "$kavrocheck" -q --no-unpack --format=csv "$folder")
  t=$(seconds "$kavrocheck" -q --no-trace --format=csv "$folder")
  s=$(seconds kavroscan_each)
  e=$(seconds cat_eight)
  j=$(seconds "$kavrocheck" -q --format=json "$folder")
  o=$(seconds "$kavrocheck" -q -j 1 --format=json "$folder")
  eight_ratios+=("$(awk -v j="$j" -v e="$e" 'BEGIN {printf "%.2f", j / e}')")
  thread_ratios+=("$(awk -v j="$j" -v o="$o" 'BEGIN {printf "%.2f", o / j}')")
  cats+=("$c") checks+=("$k") plains+=("$n") scans+=("$s")
  ratios+=("$(awk -v k="$k" -v c="$c" 'BEGIN {printf "%.2f", k / c}')")
  plain_ratios+=("$(awk -v k="$n" -v c="$c" 'BEGIN {printf "%.2f", k / c}')")
  trace_ratios+=("$(awk -v k="$k" -v t="$t" 'BEGIN {printf "%.2f", k / t}')")
done
cat_median=$(printf '%s\n' "${cats[@]}" | median)
check_median=$(printf '%s\n' "${checks[@]}" | median)
scan_median=$(printf '%s\n' "${scans[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
plain_ratio=$(printf '%s\n' "${plain_ratios[@]}" | median)
trace_ratio=$(printf '%s\n' "${trace_ratios[@]}" | median)
plain_median=$(printf '%s\n' "${plains[@]}" | median)
speedup=$(awk -v s="$scan_median" -v k="$check_median" 'BEGIN {printf "%.1f", s / k}')
programs=$("$kavrocheck" -q --format=csv "$folder" | tail -n +2 | wc -l) || true
bytes=$(du -sb "$folder" | cut -f1)

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }  # KiB
memory_large=$(peak "$kavrocheck" -q -j 16 --format=csv "$large" || true)
memory_folder=$(peak "$kavrocheck" -q -j 16 --format=csv "$folder" || true)

echo
echo "machine: $(nproc) processors available, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date +%F)"
echo "folder: $files program files ($programs checked), $((bytes / 1024 / 1024)) MiB; rounds: $rounds"
echo "kavrocheck / cat per round: ${ratios[*]} (--no-unpack: ${plain_ratios[*]})"
echo "--format=json / xargs -P 8 cat per round: ${eight_ratios[*]}; -j 1 / default: ${thread_ratios[*]}"
printf 'medians: cat %.3f s, kavrocheck %.3f s (--no-unpack %.3f s), kavroscan per file (xargs -P %s) %.3f s\n' \
  "$cat_median" "$check_median" "$plain_median" "$(nproc)" "$scan_median"
echo
printf '| measure | result | target |\n|---|---|---|\n'
printf '| folder of %s files, time / find + xargs cat | %.2f | <= 3, aim 1.5 |\n' "$files" "$ratio"
printf '| the folder, --format=json / find + xargs -P 8 -n 1000 cat | %.2f | <= 1.5 |\n' \
  "$(printf '%s\n' "${eight_ratios[@]}" | median)"
printf '| the same, -j 1 / default threads (speed-up) | %.2fx | >= 1.5x |\n' "$(printf '%s\n' "${thread_ratios[@]}" | median)"
printf '| the same with --no-unpack | %.2f | <= 3, aim 1.5 |\n' "$plain_ratio"
printf '| the folder, time / the same with --no-trace | %.2f | <= 1.5 |\n' "$trace_ratio"
printf '| the same, speed-up over one kavroscan per file on all processors | %sx | >= 10x |\n' "$speedup"
printf '| peak memory, -j 16, 16 x 64 MiB .prg, 24 .d81, 16 x 15 MiB .crt | %d KiB | <= 65536 KiB |\n' "$memory_large"
printf '| peak memory, -j 16, the folder | %d KiB | <= 65536 KiB |\n' "$memory_folder"
