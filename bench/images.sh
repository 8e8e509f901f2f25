#!/usr/bin/env bash
# How fast kavrocheck decodes G64 and TAP images: disks of 8 programs and
# tapes of 4, the programs of the collection benchmark's shape, each disk
# written by cc1541 and turned into a G64 by the test writer, each tape
# written as pulses with some jitter. Prints MB of image a second, on one
# thread and on all, medians of the rounds, beside the same disks as D64.
#   bench/images.sh [ROUNDS] [IMAGES]     (default 5 rounds, 40 images of each kind)
# Environment: BENCH_DIR (default /tmp/kavroscan-bench-images).
set -euo pipefail
rounds=${1:-5}
count=${2:-40}
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-bench-images}
for tool in cc1541 python3; do command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }; done
echo "building the release programs and the input generator..."
cmake --preset release -DKAVROSCAN_BENCH_INPUTS=ON >/dev/null
cmake --build --preset release >/dev/null
kavrocheck="$top/build/release/kavrocheck"
make_input="$top/build/release/bench/kavroscan_make_input"
images() { python3 "$top/tests/e2e/image_writers.py" "$@"; }

rm -rf "$dir" && mkdir -p "$dir/programs" "$dir/d64" "$dir/g64" "$dir/tap"
trap 'rm -rf "$dir"' EXIT
"$make_input" folder "$dir/programs" $((count * 8)) >/dev/null
mapfile -t programs < <(find "$dir/programs" -type f -size -18k | sort)
for i in $(seq 0 $((count - 1))); do
  args=()
  for k in 0 1 2 3 4 5 6 7; do args+=(-f "p$k" -w "${programs[$(((i * 8 + k) % ${#programs[@]}))]}"); done
  cc1541 "${args[@]}" "$dir/d64/disk$i.d64" >/dev/null
  images g64 "$dir/g64/disk$i.g64" "$dir/d64/disk$i.d64"
  tape=()
  for k in 0 1 2 3; do tape+=("P$k=${programs[$(((i * 4 + k) % ${#programs[@]}))]}"); done
  images tap "$dir/tap/tape$i.tap" --jitter 0.03 "${tape[@]}"
done

now() { date +%s%N; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
speed() {  # speed KIND JOBS: MB of image a second, the median of the rounds
  local bytes start end
  bytes=$(cat "$dir/$1"/* | wc -c)
  for _ in $(seq 1 "$rounds"); do
    start=$(now)
    "$kavrocheck" -q --no-unpack --format=json -j "$2" "$dir/$1" >/dev/null || true
    end=$(now)
    awk -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN {printf "%.1f\n", b / 1e6 / ((e - s) / 1e9)}'
  done | median
}
echo
echo "machine: $(nproc) processors available, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date +%F)"
echo "$count G64 of 8 programs ($(du -sm "$dir/g64" | cut -f1) MB), $count TAP of 4 ($(du -sm "$dir/tap" | cut -f1) MB); rounds: $rounds"
printf '| images | MB/s, -j 1 | MB/s, all threads |\n|---|---|---|\n'
for kind in d64 g64 tap; do printf '| %s | %s | %s |\n' "$kind" "$(speed "$kind" 1)" "$(speed "$kind" "$(nproc)")"; done
