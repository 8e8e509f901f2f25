#!/usr/bin/env bash
# kavrocheck on hostile inputs at full size: the time and peak memory of
# each, at -j 1 and -j 16, with its exit status and the number of rows.
#   bench/hostile.sh
# Environment: BENCH_DIR (default /tmp/kavroscan-bench), BENCH_KEEP=1 keeps
# the inputs (about 10 MiB) for the next run.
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
