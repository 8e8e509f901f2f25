#!/usr/bin/env bash
# The emulator's speed against another build's, on one processor: the
# benchmarks of kavro_emulator_bench (the functional test on plain RAM, a
# copy loop, a counter loop and the test packers' programs decrunched on the
# C64), alternating between the two builds, with the medians side by side;
# and first, that both builds hold the same machine at every stop of every
# packed program's run (kavro_hand_overs).
#   bench/emulator.sh [BASELINE] [ROUNDS]
#     BASELINE: a commit to measure against (default HEAD, the last commit),
#       one that has kavro_hand_overs (c7fb8ed or later);
#     ROUNDS: default 5, at least 3. Needs cc65, acme and python3.
# Environment: BENCH_DIR (default /tmp/kavroscan-emulator), BENCH_KEEP=1
# keeps the programs and the baseline's build; BENCH_COLLECTION=1 also
# times kavrocheck -j 1 --no-trace on bench/realistic.sh's collection
# (made in BENCH_DIR/realistic if it is not there; needs cc1541).
set -euo pipefail
baseline=${1:-HEAD}
rounds=${2:-5}
[ "$rounds" -ge 3 ] || { echo "at least 3 rounds" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-emulator}
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'git -C "$top" worktree remove --force "$dir/src" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkdir -p "$dir"
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")

echo "building this tree's benchmarks..."
cmake --preset bench >/dev/null
cmake --build --preset bench --target kavro_emulator_bench kavro_hand_overs >/dev/null
now_bin=$top/build/bench/bench

echo "building $baseline's benchmarks..."
rev=$(git -C "$top" rev-parse "$baseline")
if [ "$(git -C "$dir/src" rev-parse HEAD 2>/dev/null || true)" != "$rev" ]; then
  git -C "$top" worktree remove --force "$dir/src" 2>/dev/null || rm -rf "$dir/src"
  git -C "$top" worktree add --detach "$dir/src" "$rev" >/dev/null 2>&1
fi
# The functional test's image lies beside the project, as it does here.
ln -sfn "$(cd "$top/../shared" 2>/dev/null && pwd || echo /nonexistent)" "$dir/shared"
(cd "$dir/src" && cmake --preset bench >/dev/null && cmake --build --preset bench --target kavro_emulator_bench kavro_hand_overs >/dev/null)
before_bin=$dir/src/build/bench/bench

if [ ! -d "$dir/packed" ]; then
  "$top/bench/make-pool.sh" "$dir/pool"
  mkdir -p "$dir/packed"
  mv "$dir"/pool/*.packed.prg "$dir"/pool/*.twice.prg "$dir/packed/"
  rm -rf "$dir/pool"
fi
mapfile -t packed < <(find "$dir/packed" -type f | LC_ALL=C sort)

"$before_bin/kavro_hand_overs" "${packed[@]}" >"$dir/stops-before.txt"
"$now_bin/kavro_hand_overs" "${packed[@]}" >"$dir/stops-now.txt"
if cmp -s "$dir/stops-before.txt" "$dir/stops-now.txt"; then
  echo "the same machine at every stop of ${#packed[@]} packed programs' runs"
else
  echo "the machines differ:" >&2
  diff "$dir/stops-before.txt" "$dir/stops-now.txt" | head -20 >&2
  exit 1
fi

# shellcheck source=bench/timing.sh
. "$top/bench/timing.sh"
run_bench() {  # run_bench BIN OUT.json
  KAVRO_PACKED_DIR=$dir/packed "${pin[@]}" "$1/kavro_emulator_bench" --benchmark_format=json >"$2" 2>/dev/null
}
for ((r = 0; r < rounds; r++)); do
  run_bench "$before_bin" "$dir/before-$r.json"
  run_bench "$now_bin" "$dir/now-$r.json"
done

echo
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), one processor; $(date +%F); rounds: $rounds"
python3 - "$dir" "$rounds" "$baseline" <<'PY'
import json, statistics, sys
folder, rounds, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def rates(which):
    out = {}
    for r in range(rounds):
        for b in json.load(open(f"{folder}/{which}-{r}.json"))["benchmarks"]:
            if "cycles/s" in b:
                out.setdefault(b["name"], []).append(b["cycles/s"] / 1e6)
    return out
before, now = rates("before"), rates("now")
print(f"| M cycles/s | {baseline} | this tree | ratio |")
print("|---|---|---|---|")
for name in now:
    b, n = statistics.median(before.get(name, [0])), statistics.median(now[name])
    ratio = f"{n / b:.2f}x" if b else ""
    print(f"| {name} | {b:,.0f} ({min(before.get(name, [0])):,.0f}-{max(before.get(name, [0])):,.0f}) "
          f"| {n:,.0f} ({min(now[name]):,.0f}-{max(now[name]):,.0f}) | {ratio} |")
PY

[ "${BENCH_COLLECTION:-0}" = 1 ] || exit 0
command -v cc1541 >/dev/null || { echo "needs cc1541 (Debian: cc1541)" >&2; exit 2; }
echo
echo "building both builds' kavrocheck..."
cmake --preset release >/dev/null && cmake --build --preset release --target kavrocheck >/dev/null
(cd "$dir/src" && cmake --preset release >/dev/null && cmake --build --preset release --target kavrocheck >/dev/null)
if [ ! -d "$dir/realistic/collection" ]; then
  "$top/bench/make-pool.sh" "$dir/realistic/pool"
  python3 "$top/bench/make-realistic.py" "$dir/realistic/pool" "$dir/realistic/collection"
fi
mapfile -t files < <(find "$dir/realistic/collection" -type f | LC_ALL=C sort)
cat "${files[@]}" >/dev/null
befores=() nows=()
for ((r = 0; r < rounds; r++)); do
  befores+=("$(seconds "$dir/src/build/release/kavrocheck" -q -j 1 --no-trace --format=json "${files[@]}")")
  nows+=("$(seconds "$top/build/release/kavrocheck" -q -j 1 --no-trace --format=json "${files[@]}")")
done
b=$(printf '%s\n' "${befores[@]}" | median) n=$(printf '%s\n' "${nows[@]}" | median)
printf '| kavrocheck -j 1 --no-trace, the realistic collection (%d files) | %.2f s | %.2f s | %.2f |\n' \
  "${#files[@]}" "$b" "$n" "$(awk -v b="$b" -v n="$n" 'BEGIN {print n / b}')"
