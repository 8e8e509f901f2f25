#!/usr/bin/env bash
# kavrocheck on hostile inputs at full size: the time and peak memory of
# each, at -j 1 and -j 16, with its exit status and the number of rows.
#   bench/hostile.sh
# Environment: BENCH_DIR (default /tmp/kavroscan-bench), BENCH_KEEP=1 keeps
# the inputs (about 80 MiB) for the next run.
set -euo pipefail
[ -x /usr/bin/time ] || { echo "needs GNU time as /usr/bin/time (Debian: time)" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/kavroscan-bench}/hostile
mkdir -p "$dir"
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$dir"' EXIT

echo "building the release program..."
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
kavrocheck="$top/build/release/kavrocheck"

fixture() { [ -s "$dir/$2" ] || python3 "$top/tests/e2e/hostile_fixtures.py" "$1" "$dir/$2" --full; }
fixture jumper jumper.prg
fixture loops-t64 loops.t64
fixture loops-zip loops.zip
fixture empty-lnx empty.lnx.gz
fixture lnx-zip lnx.zip
fixture chips-zip chips.zip
fixture hits-gz hits.prg.gz
fixture zeros-zip zeros.zip
fixture overlap-zip overlap.zip
fixture syncs-g64 syncs.g64
fixture leaders-tap leaders.tap
fixture sleds-t64 sleds.t64
fixture sleds-zip sleds.zip
fixture names-tgz names.tgz
fixture hits-t64 hits.t64
fixture chips60-zip chips60.zip
fixture parts-nest nest.zip
mkdir -p "$dir/x16-nest.zip"
for i in $(seq 10 25); do ln -f "$dir/nest.zip" "$dir/x16-nest.zip/$i-nest.zip"; done
# Sixteen copies of each, in a folder of their own: each within its own
# limits, together past the run's memory budget.
for case in tiny-zip:tiny.zip small-zip:small.zip many-t64:many.t64 empty-c2n:empty.c2n part-zip:part.zip; do
  fixture "${case%%:*}" "${case#*:}"
  mkdir -p "$dir/x16-${case#*:}"
  for i in $(seq 10 25); do ln -f "$dir/${case#*:}" "$dir/x16-${case#*:}/$i-${case#*:}"; done
done
mkdir -p "$dir/lynx-folder"
for i in 1 2 3 4; do cp "$dir/empty.lnx.gz" "$dir/lynx-folder/empty$i.lnx.gz"; done
printf '\x01\x08\x20\xd5\xff' >"$dir/$(printf 'evil\x1b]0;owned\x07\x0a.prg')"
printf '\x01\x08\x20\xd5\xff' >"$dir/=cmd.prg"
printf '\x01\x08\x20\xd5\xff' >"$dir/$(printf 'sch\xf6n.prg')"

# case NAME ARGUMENTS...: one line per thread count.
case_() {
  local name=$1 jobs
  shift
  for jobs in 1 16; do
    local start end rows status
    start=$(date +%s.%N)
    set +e
    /usr/bin/time -f %M -o "$dir/rss" "$kavrocheck" -q -j "$jobs" "$@" >"$dir/out" 2>/dev/null
    status=$?
    set -e
    end=$(date +%s.%N)
    rows=$(wc -l <"$dir/out")
    printf '%-44s -j %-2s %8.2f s %7d MiB  exit %d  %8d lines\n' "$name" "$jobs" "$(awk "BEGIN { print $end - $start }")" \
      $(($(tail -n 1 "$dir/rss") / 1024)) "$status" "$rows"
  done
}

cd "$dir"
echo
case_ "program jumping across all memory" jumper.prg
case_ "T64 of 65,535 counter loops" loops.t64
case_ "zip of 1,000 counter loops" loops.zip
case_ "lnx.gz of 2.3 million empty entries" empty.lnx.gz
case_ "zip of 4 such" lnx.zip
case_ "zip of 8 CRTs of a million CHIP packets" chips.zip
case_ "folder of 4 such Lynx files" lynx-folder
case_ "64 MiB of STA \$0318, --hits --format=json" --hits --format=json hits.prg.gz
case_ "zip of 1,000 gzipped 255 MiB of zeros" zeros.zip
case_ "zip of 40 overlapping 64 MiB entries" overlap.zip
case_ "G64 of 84 tracks of syncs and headers" syncs.g64
case_ "16 MiB TAP of leaders without blocks" leaders.tap
case_ "/dev/zero and /dev/urandom named" /dev/zero /dev/urandom
case_ "names with controls, formulas, not UTF-8 (CSV)" --format=csv ./*.prg
case_ "T64 of 65,535 NOP sleds (static tracing)" sleds.t64
case_ "zip of 16 such T64s" sleds.zip
case_ "16 zips of 100,000 tiny programs" x16-tiny.zip
case_ "16 zips of 5,000 programs of 1-4 KiB" x16-small.zip
case_ "16 T64s of 65,535 entries" x16-many.t64
case_ "16 C2Ns of 87,381 empty programs" x16-empty.c2n
case_ "16 zips holding a 16 MiB Zip-Code part" x16-part.zip
case_ "zip of 60 CRTs of 987,000 CHIP packets" chips60.zip
case_ "zips nested 7 deep, a 16 MiB Zip-Code part each" nest.zip
case_ "16 copies of such" x16-nest.zip
case_ "tar.gz of 100,000 entries, 4,000-byte names" names.tgz
case_ "--hits, T64 of 65,535 x 5,461 hits" --hits hits.t64
case_ "--hits --show=none, the same" --hits --show=none hits.t64
