#!/usr/bin/env bash
# Two builds of kavroscan and kavrocheck side by side: the same standard
# output, standard error and exit status, byte for byte, on the samples and
# fixtures, a folder of a few thousand programs, every kind of container,
# archives, damaged images, packed programs, every format, --hits, and one
# thread against sixteen. For changes that must not change what the
# programs do:
#   CompareBuilds.sh OLD_BUILD_DIR NEW_BUILD_DIR SOURCE_DIR
# Each build directory holds kavroscan and kavrocheck.
set -euo pipefail
old=$(realpath "${1:?OLD_BUILD_DIR}") new=$(realpath "${2:?NEW_BUILD_DIR}") top=$(realpath "${3:?SOURCE_DIR}")
fixtures() { python3 "$top/tests/e2e/kavrocheck_fixtures.py" "$@"; }
pack() { python3 "$top/tests/e2e/packers/pack.py" "$@"; }
for tool in cc1541 cbmconvert zip 7z gzip acme python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src c/many c/kinds c/archives c/damaged c/packed

# The collection.
cp "$top/samples/demo.prg" src/demo.prg
for i in $(seq 1 60); do fixtures program "src/p$i.prg" 0x0801 $((200 + 131 * i)) "$i"; done
for i in $(seq 1 3000); do cp "src/p$((i % 60 + 1)).prg" "c/many/m$i.prg"; done
cp src/*.prg c/kinds/
cc1541 -n "one" -f demo -w src/demo.prg -f alpha -w src/p1.prg -T SEQ -f seq -w src/p2.prg c/kinds/one.d64 >/dev/null
cc1541 -f a -w src/p3.prg -f b -w src/p4.prg c/kinds/two.d71 >/dev/null
cc1541 -f a -w src/p5.prg -f b -w src/demo.prg c/kinds/three.d81 >/dev/null
(cd src && cbmconvert -v0 -L ../c/kinds/four.lnx demo.prg p6.prg p7.prg)
(cd c/kinds && cbmconvert -v0 -P ../../src/p8.prg)
fixtures t64 c/kinds/five.t64 A=src/p9.prg B=src/demo.prg
fixtures crt c/kinds/six.crt src/p10.prg src/demo.prg
cp c/kinds/one.d64 c/kinds/Upper.D64
printf '' >c/kinds/empty.prg
zip -q -j c/archives/disks.zip c/kinds/one.d64 c/kinds/five.t64 src/p11.prg
(cd c/kinds && 7z a -bd -bso0 ../archives/kinds.7z one.d64 four.lnx p12.prg 2>/dev/null || 7z a -bd ../archives/kinds.7z one.d64 four.lnx >/dev/null)
gzip -c c/kinds/two.d71 >c/archives/two.d71.gz
zip -q -j c/archives/inner.zip c/archives/disks.zip c/archives/two.d71.gz
head -c 3000 c/archives/disks.zip >c/archives/truncated.zip
printf 'no zip at all' >c/archives/fake.zip
head -c 100000 c/kinds/one.d64 >c/damaged/short.d64
python3 - c/kinds/one.d64 c/damaged <<'PYTHON'
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
rnd = random.Random(7)
for n in range(8):
    bad = bytearray(data)
    for _ in range(40 * (n + 1)):
        bad[rnd.randrange(len(bad))] = rnd.randrange(256)
    open(f"{sys.argv[2]}/bad{n}.d64", "wb").write(bad)
lnx = bytearray(open(sys.argv[1].replace("one.d64", "four.lnx"), "rb").read())
open(f"{sys.argv[2]}/short.lnx", "wb").write(lnx[: len(lnx) // 2])
t64 = bytearray(open(sys.argv[1].replace("one.d64", "five.t64"), "rb").read())
t64[0x24] = 0xFF
open(f"{sys.argv[2]}/bad.t64", "wb").write(t64)
PYTHON
for source in "$top"/tests/e2e/unpack/*.a; do
  name=$(basename "$source" .a)
  acme -f cbm -o "c/packed/$name.prg" "$source"
  pack rle jmp "c/packed/$name.prg" "c/packed/$name-rle.prg"
  pack lz run "c/packed/$name.prg" "c/packed/$name-lz.prg"
done

# Runs one command line with both builds' program; program is kavroscan
# or kavrocheck, the rest its arguments; standard input is $input or none.
runs=0 differences=0
compare() {
  local program=$1
  shift
  for build in old new; do
    local dir=$old
    [ "$build" = new ] && dir=$new
    set +e
    "$dir/$program" "$@" >"$build.out" 2>"$build.err" <"${input:-/dev/null}"
    echo $? >"$build.status"
    set -e
  done
  runs=$((runs + 1))
  for part in out err status; do
    if ! cmp -s "old.$part" "new.$part"; then
      echo "differs ($part): $program $*"
      differences=$((differences + 1))
      return
    fi
  done
}

for file in "$top/samples/demo.prg" "$top"/../shared/fixtures/6502-functional-test/6502_functional_test.bin \
            src/p1.prg c/kinds/empty.prg c/kinds/one.d64 c/packed/clean-lz.prg no-such-file; do
  compare kavroscan "$file"
  compare kavroscan "$file" /i
  compare kavroscan "$file" /C
  compare kavroscan "$file" /x
done
compare kavroscan
compare kavroscan a b c
compare kavroscan c/kinds
for format in text csv json; do
  for threads in 1 16; do
    compare kavrocheck -q --format=$format -j $threads c
    compare kavrocheck -q --format=$format -j $threads --hits c/kinds c/archives c/damaged c/packed
  done
  compare kavrocheck -q --format=$format --show=incompatible,error c/kinds
  compare kavrocheck -q --format=$format --show=compatible --hits c/kinds/one.d64
  compare kavrocheck -q --format=$format --no-unpack c/packed
  compare kavrocheck -q --format=$format --unpack-cycles=1000 c/packed
done
compare kavrocheck
compare kavrocheck --help
compare kavrocheck --version
compare kavrocheck --format=yaml c
compare kavrocheck -j 0 c
compare kavrocheck no-such-file c/kinds/one.d64
for file in c/kinds/* c/archives/* c/damaged/* c/packed/*; do
  compare kavrocheck -q --format=json --hits "$file"
done
input=c/kinds/one.d64 compare kavrocheck -q --format=json -
input=c/archives/disks.zip compare kavrocheck -q --format=csv --hits -
echo "$runs command lines, $differences differ"
[ "$differences" = 0 ]
