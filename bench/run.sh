#!/usr/bin/env bash
# Times kavroscan against cat on the same inputs, interleaved (cat, kavroscan,
# cat, kavroscan, ...), on all processors and on one (taskset -c 0), and
# prints each measure beside its target.
#   bench/run.sh [ROUNDS]        (default 9 rounds; at least 7)
# Environment: BENCH_DIR (where the inputs go, default /tmp/kavroscan-bench;
# about 1.4 GiB), BENCH_KEEP=1 keeps the inputs for the next run. The real
# code input needs Debian's cc65 and acme; without them it is left out.
set -euo pipefail
rounds=${1:-9}
[ "$rounds" -ge 7 ] || { echo "at least 7 rounds" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time as /usr/bin/time (Debian: time)" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-bench}
mkdir -p "$dir"
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -f "$dir"/*.bin' EXIT

echo "building the release program and the input generator..."
cmake --preset release -DKAVROSCAN_BENCH_INPUTS=ON >/dev/null
cmake --build --preset release >/dev/null
program="$top/build/release/kavroscan"
make_input="$top/build/release/bench/kavroscan_make_input"
probe="$top/build/release/bench/kavroscan_pread_probe"

make() {  # make NAME KIND SIZE
  [ -s "$dir/$1.bin" ] && [ "$(stat -c %s "$dir/$1.bin")" = "$3" ] || "$make_input" "$2" "$3" >"$dir/$1.bin"
}
make random random $((1024 * 1024 * 1024))
make dense dense $((64 * 1024 * 1024))
make nearmiss nearmiss $((64 * 1024 * 1024))
make program program $((40 * 1024))
make tiny program 1024
inputs=(random dense nearmiss program tiny)
code_size=$((256 * 1024 * 1024))
if [ -s "$dir/code.bin" ] && [ "$(stat -c %s "$dir/code.bin")" = "$code_size" ]; then
  inputs+=(code)
elif bash "$top/bench/make-real-code.sh" "$dir/code.bin" "$code_size"; then
  inputs+=(code)
else
  echo "no real code input: install cc65 and acme for it"
fi
for f in "${inputs[@]}"; do cat "$dir/$f.bin" >/dev/null; done  # into the page cache
one() { taskset -c 0 "$@"; }

now() { date +%s%N; }
# seconds COMMAND...: wall time of one run, output to /dev/null.
seconds() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f\n", (e - s) / 1e9}'
}
# many N FILE COMMAND: wall time of N runs in a row.
many() {
  local n=$1 file=$2 start end
  shift 2
  start=$(now)
  for ((k = 0; k < n; k++)); do "$@" "$file" >/dev/null; done
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f\n", (e - s) / 1e9}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# measure NAME CAT_COMMAND KAVRO_COMMAND: interleaved rounds; prints per-round
# ratios and leaves the median times and ratio in $cat_median $kavro_median $ratio.
measure() {
  local name=$1 cat_cmd=$2 kavro_cmd=$3 c k ratios=() cats=() kavros=()
  for ((r = 0; r < rounds; r++)); do
    c=$(eval "$cat_cmd")
    k=$(eval "$kavro_cmd")
    cats+=("$c")
    kavros+=("$k")
    ratios+=("$(awk -v k="$k" -v c="$c" 'BEGIN {printf "%.3f", k / c}')")
  done
  cat_median=$(printf '%s\n' "${cats[@]}" | median)
  kavro_median=$(printf '%s\n' "${kavros[@]}" | median)
  ratio=$(printf '%s\n' "${ratios[@]}" | median)
  printf '%-10s cat %8.4f s  kavroscan %8.4f s  ratio per round: %s\n' \
    "$name" "$cat_median" "$kavro_median" "${ratios[*]}"
}

echo "rounds: $rounds"
measure random "seconds cat $dir/random.bin" "seconds $program $dir/random.bin"
random_ratio=$ratio
# Against what the machine can read at most: 8 threads of pread (the
# "cat" column is then the probe).
measure random/pread "seconds $probe $dir/random.bin 8" "seconds $program $dir/random.bin"
random_probe=$ratio
measure random/1 "seconds cat $dir/random.bin" "seconds one $program $dir/random.bin"
random_one=$ratio
measure dense "seconds cat $dir/dense.bin" "seconds $program $dir/dense.bin"
dense_ratio=$ratio
measure dense/1 "seconds one $program $dir/dense.bin" "seconds $program $dir/dense.bin"
dense_one=$ratio  # all processors against one: the "cat" column is one processor
measure nearmiss "seconds cat $dir/nearmiss.bin" "seconds $program $dir/nearmiss.bin"
nearmiss_ratio=$ratio
measure nearmiss/1 "seconds cat $dir/nearmiss.bin" "seconds one $program $dir/nearmiss.bin"
nearmiss_one=$ratio
code_ratio=- code_one=-
if [ -s "$dir/code.bin" ]; then
  measure code "seconds cat $dir/code.bin" "seconds $program $dir/code.bin"
  code_ratio=$ratio
  measure code/1 "seconds cat $dir/code.bin" "seconds one $program $dir/code.bin"
  code_one=$ratio
fi
hits=$("$program" "$dir/dense.bin" | grep -c '^\$')
measure start-up "many 500 $dir/program.bin cat" "many 500 $dir/program.bin $program"
startup_ratio=$ratio

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }  # KiB
memory_big=$(peak "$program" "$dir/random.bin")
memory_one=$(taskset -c 0 /usr/bin/time -f %M "$program" "$dir/random.bin" 2>&1 >/dev/null | tail -n 1)  # time measures the program, not taskset
memory_tiny=$(peak "$program" "$dir/tiny.bin")

avx2=no
grep -qw avx2 /proc/cpuinfo && avx2=yes
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), AVX2: $avx2; $(date +%F)"
echo "dense input: $hits hits in 64 MiB ($((hits / 64)) per MiB); near misses: $("$program" "$dir/nearmiss.bin" | grep -c '^\$') hits"
echo
printf '| measure | result | target |\n|---|---|---|\n'
printf '| 1 GiB random, time / cat, all processors | %.2f | <= 0.8, aim 0.5 |\n' "$random_ratio"
printf '| 1 GiB random, time / 8 threads of pread 1 MiB chunks, all processors | %.2f | <= 1.5 |\n' "$random_probe"
printf '| 1 GiB random, time / cat, one processor | %.2f | <= 1.8 |\n' "$random_one"
printf '| 256 MiB real C64 code, time / cat, all processors | %s | <= 1.0 |\n' "$code_ratio"
printf '| 256 MiB real C64 code, time / cat, one processor | %s | |\n' "$code_one"
printf '| 64 MiB near misses, time / cat, all processors | %.2f | <= 3 |\n' "$nearmiss_ratio"
printf '| 64 MiB near misses, time / cat, one processor | %.2f | <= 6 |\n' "$nearmiss_one"
printf '| 64 MiB dense, time / cat | %.2f | <= 8 |\n' "$dense_ratio"
printf '| 64 MiB dense, all processors / one processor | %.2f | <= 0.5 |\n' "$dense_one"
printf '| start-up, 500 runs on 40 KiB, time / cat | %.2f | <= 1.0 |\n' "$startup_ratio"
printf '| peak memory, 1 GiB input, all processors | %d KiB | <= 16384 KiB |\n' "$memory_big"
printf '| peak memory, 1 GiB input, one processor | %d KiB | <= 2048 KiB |\n' "$memory_one"
printf '| peak memory, 1 KiB input | %d KiB | 1 GiB figure no larger |\n' "$memory_tiny"
