#!/usr/bin/env bash
# kavrocheck on a collection of the shape people keep (bench/make-realistic.py:
# D64s, zips of D64s, T64s, loose programs in folders and gzipped D64s,
# 15,100 programs, nine in ten packed by the test packers), given as the
# sorted list of its files, against nproc simultaneous kavrocheck -j 1
# processes each given every nproc-th file; and its peak memory at -j 16.
#   bench/realistic.sh [ROUNDS]     (default 5 rounds; at least 3; needs cc65, acme, cc1541)
# Environment: BENCH_DIR (default /tmp/kavroscan-realistic), BENCH_KEEP=1
# keeps the collection for the next run.
set -euo pipefail
rounds=${1:-5}
[ "$rounds" -ge 3 ] || { echo "at least 3 rounds" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time as /usr/bin/time (Debian: time)" >&2; exit 2; }
command -v cc1541 >/dev/null || { echo "needs cc1541 (Debian: cc1541)" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-realistic}
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$dir"' EXIT

echo "building the release programs..."
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
kavrocheck="$top/build/release/kavrocheck"

if [ ! -d "$dir/collection" ]; then
  rm -rf "$dir"
  "$top/bench/make-pool.sh" "$dir/pool"
  python3 "$top/bench/make-realistic.py" "$dir/pool" "$dir/collection"
fi
mapfile -t files < <(find "$dir/collection" -type f | LC_ALL=C sort)
processors=$(nproc)
cat "${files[@]}" >/dev/null  # into the page cache

# shellcheck source=bench/timing.sh
. "$top/bench/timing.sh"
# Every processors-th file, from the k-th, for one process each.
split_run() {
  local k
  for ((k = 0; k < processors; k++)); do
    local mine=()
    local i
    for ((i = k; i < ${#files[@]}; i += processors)); do mine+=("${files[i]}"); done
    "$kavrocheck" -q -j 1 --format=json "${mine[@]}" >/dev/null 2>&1 &
  done
  wait
}

ones=() alls=() splits=() ratios=()
for ((r = 0; r < rounds; r++)); do
  a=$(seconds "$kavrocheck" -q --format=json "${files[@]}")
  s=$(seconds split_run)
  o=$(seconds "$kavrocheck" -q -j 1 --format=json "${files[@]}")
  alls+=("$a") splits+=("$s") ones+=("$o")
  ratios+=("$(awk -v a="$a" -v s="$s" 'BEGIN {printf "%.2f", a / s}')")
done
programs=$("$kavrocheck" -q --format=csv "${files[@]}" | tail -n +2 | wc -l) || true
unpacked=$("$kavrocheck" -q --format=csv "${files[@]}" | grep -c ',unpacked,') || true
memory=$(/usr/bin/time -f %M "$kavrocheck" -q -j 16 --format=json "${files[@]}" 2>&1 >/dev/null | tail -n 1) || true

echo
echo "machine: $processors processors available, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date +%F)"
echo "collection: ${#files[@]} files, $programs programs ($unpacked unpacked), $(du -sm "$dir/collection" | cut -f1) MiB; rounds: $rounds"
echo "kavrocheck / $processors processes of -j 1 per round: ${ratios[*]}"
printf 'medians: kavrocheck %.3f s, %s processes %.3f s, kavrocheck -j 1 %.3f s\n' \
  "$(printf '%s\n' "${alls[@]}" | median)" "$processors" "$(printf '%s\n' "${splits[@]}" | median)" \
  "$(printf '%s\n' "${ones[@]}" | median)"
echo
printf '| measure | result | target |\n|---|---|---|\n'
printf '| kavrocheck / %s simultaneous -j 1 processes | %.2f | <= 1.10 |\n' "$processors" "$(printf '%s\n' "${ratios[@]}" | median)"
printf '| peak memory at -j 16 | %d MiB | <= 128 MiB |\n' "$((memory / 1024))"
