#!/usr/bin/env bash
# kavrocheck's threaded run on a mixed collection: loose programs, T64s,
# zips of D64s and packed programs, checked with -j 16 and with -j 1. The
# reports must be byte for byte the same. Built with ThreadSanitizer, any
# report of it (race, lock-order inversion, thread leak) fails the run.
#   KavrocheckThreads.sh KAVROCHECK SOURCE_DIR
set -euo pipefail
kavrocheck=$(realpath "${1:?KAVROCHECK}")
top=$(realpath "${2:?SOURCE_DIR}")
fixtures() { python3 "$top/tests/e2e/kavrocheck_fixtures.py" "$@"; }
pack() { python3 "$top/tests/e2e/packers/pack.py" "$@"; }
for tool in cc1541 zip acme python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src coll/loose coll/tapes coll/zips coll/packed

for i in $(seq 1 40); do
  fixtures program "src/p$i.prg" 0x0801 $((300 + 97 * i)) "$i"
done
cp src/p*.prg coll/loose/
for t in 1 2 3 4; do
  fixtures t64 "coll/tapes/t$t.t64" A=src/p$t.prg B=src/p$((t + 4)).prg C=src/p$((t + 8)).prg
done
for z in 1 2 3; do
  for d in 1 2; do
    n=$((10 * z + d))
    cc1541 -f one -w "src/p$n.prg" -f two -w "src/p$((n + 3)).prg" "src/z$z-$d.d64" >/dev/null
  done
  zip -q -j "coll/zips/z$z.zip" "src/z$z-1.d64" "src/z$z-2.d64"
done
for source in "$top"/tests/e2e/unpack/*.a; do
  name=$(basename "$source" .a)
  acme -f cbm -o "src/$name.prg" "$source"
  pack rle jmp "src/$name.prg" "coll/packed/$name-rle.prg"
  pack lz rts "src/$name.prg" "coll/packed/$name-lz.prg"
done

status=0
"$kavrocheck" -j 16 -q --format=json --hits coll >j16.json || status=$?
[ "$status" -le 1 ] || { echo "not ok - -j 16 ended with status $status" >&2; exit 1; }
"$kavrocheck" -j 1 -q --format=json --hits coll >j1.json || [ $? = 1 ]
cmp j1.json j16.json || { echo "not ok - -j 16 differs from -j 1" >&2; exit 1; }
rows=$(wc -l <j16.json)
[ "$rows" = 72 ] || { echo "not ok - $rows programs checked, not 72" >&2; exit 1; }
[ "$(grep -c '"unpacked": {' j16.json)" = 8 ] || { echo "not ok - not all 8 packed programs were unpacked" >&2; exit 1; }
echo "ok - $rows programs, the same on 16 threads as on one"
