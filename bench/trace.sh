#!/usr/bin/env bash
# What tracing programs' code costs kavrocheck: a collection of real
# programs (Debian cc65's C samples and acme's examples, each also packed
# by the test packers, twice over for some), checked with and without
# tracing, interleaved, on one thread and on all.
#   bench/trace.sh [ROUNDS]     (default 7 rounds; at least 5; needs cc65 and acme)
# Environment: BENCH_DIR (default /tmp/kavroscan-trace-bench), BENCH_COPIES
# (copies of each program, default 40).
set -euo pipefail
rounds=${1:-7}
[ "$rounds" -ge 5 ] || { echo "at least 5 rounds" >&2; exit 2; }
for tool in cl65 acme python3; do command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }; done
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-trace-bench}
copies=${BENCH_COPIES:-40}

echo "building the release programs..."
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
kavrocheck="$top/build/release/kavrocheck"

rm -rf "$dir"
mkdir -p "$dir/collection"
trap 'rm -rf "$dir"' EXIT
"$top/bench/make-pool.sh" "$dir/collection"
for ((c = 1; c < copies; c++)); do
  mkdir -p "$dir/collection/copy$c"
  cp "$dir"/collection/*.prg "$dir/collection/copy$c/"
done

# shellcheck source=bench/timing.sh
. "$top/bench/timing.sh"

one_ratios=() all_ratios=() one_traced=() one_plain=() all_traced=() all_plain=()
for ((r = 0; r < rounds; r++)); do
  a=$(seconds "$kavrocheck" -q -j 1 --format=json "$dir/collection")
  b=$(seconds "$kavrocheck" -q -j 1 --no-trace --format=json "$dir/collection")
  c=$(seconds "$kavrocheck" -q --format=json "$dir/collection")
  d=$(seconds "$kavrocheck" -q --no-trace --format=json "$dir/collection")
  one_traced+=("$a") one_plain+=("$b") all_traced+=("$c") all_plain+=("$d")
  one_ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}')")
  all_ratios+=("$(awk -v a="$c" -v b="$d" 'BEGIN {printf "%.2f", a / b}')")
done
programs=$("$kavrocheck" -q --format=csv "$dir/collection" | tail -n +2 | wc -l) || true
unpacked=$("$kavrocheck" -q --format=csv "$dir/collection" | grep -c ',unpacked,' ) || true
shares=$("$kavrocheck" -q --format=json "$dir/collection/"*.prg | python3 -c '
import json, sys
rows = [json.loads(line) for line in sys.stdin]
traced = [r for r in rows if r["code_share"] is not None]
confidence = {}
for r in rows:
    confidence[r["confidence"]] = confidence.get(r["confidence"], 0) + 1
mean = sum(r["code_share"] for r in traced) / max(1, len(traced))
print("%d of %d traced, mean code share %.2f; " % (len(traced), len(rows), mean)
      + ", ".join("%s: %d" % (k, v) for k, v in sorted(confidence.items(), key=str)))') || true

echo
echo "machine: $(nproc) processors available, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date +%F)"
echo "collection: $programs programs ($unpacked unpacked), $((copies)) copies of $(find "$dir/collection" -maxdepth 1 -name '*.prg' | wc -l) files; rounds: $rounds"
echo "the programs once: $shares"
echo "traced / not traced per round, -j 1: ${one_ratios[*]}; all processors: ${all_ratios[*]}"
printf 'medians: -j 1 %.3f s traced, %.3f s not; all processors %.3f s traced, %.3f s not\n' \
  "$(printf '%s\n' "${one_traced[@]}" | median)" "$(printf '%s\n' "${one_plain[@]}" | median)" \
  "$(printf '%s\n' "${all_traced[@]}" | median)" "$(printf '%s\n' "${all_plain[@]}" | median)"
echo
printf '| measure | result | target |\n|---|---|---|\n'
printf '| the collection, -j 1, traced / --no-trace | %.2f | <= 1.5 |\n' "$(printf '%s\n' "${one_ratios[@]}" | median)"
printf '| the same on all processors | %.2f | <= 1.5 |\n' "$(printf '%s\n' "${all_ratios[@]}" | median)"
