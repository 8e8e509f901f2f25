#!/usr/bin/env bash
# kavrocheck end to end, on a collection of every kind built with
# independent tools (cc1541 for disk images, cbmconvert for Lynx and PC64
# files and for extracting them again, a script for T64 and CRT):
#   KavrocheckEndToEnd.sh KAVROCHECK KAVROSCAN SOURCE_DIR
# The guarantee: every program's counts and hits are what kavroscan prints
# for the program's bytes as a file.
set -uo pipefail
kavrocheck=$(realpath "$1") kavroscan=$(realpath "$2") top=$(realpath "$3")
here=$top/tests/e2e
. "$here/lib.sh"
fixtures() { python3 "$here/kavrocheck_fixtures.py" "$@"; }
for tool in cc1541 cbmconvert python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work"
mkdir src coll coll/p coll/sub
cp "$top/samples/demo.prg" src/demo.prg
fixtures program src/alpha.prg 0x0801 9000 1
fixtures program src/beta.prg 0xC000 30000 2
fixtures program src/gamma.prg 0x1000 1200 3
fixtures program src/delta.prg 0x0801 254 4
fixtures program src/rom.prg 0x8000 8192 5
printf '\x01\x08\xea\xea\x60' >src/clean.prg
manifest=$work/manifest.tsv
: >"$manifest"
add() { printf '%s\t%s\t%s\n' "$1" "$2" "$work/src/$3" >>"$manifest"; }

cc1541 -n "kavro 1541" -f demo -w src/demo.prg -f alpha -w src/alpha.prg -f beta -w src/beta.prg \
  -T SEQ -f delta -w src/delta.prg coll/one.d64 >/dev/null
add coll/one.d64 DEMO demo.prg
add coll/one.d64 ALPHA alpha.prg
add coll/one.d64 BETA beta.prg
add coll/one.d64 DELTA delta.prg
cc1541 -f gamma -w src/gamma.prg -f beta -w src/beta.prg coll/two.d71 >/dev/null
add coll/two.d71 GAMMA gamma.prg
add coll/two.d71 BETA beta.prg
cc1541 -f alpha -w src/alpha.prg -f demo -w src/demo.prg coll/sub/three.d81 >/dev/null
add coll/sub/three.d81 ALPHA alpha.prg
add coll/sub/three.d81 DEMO demo.prg
(cd src && cbmconvert -v0 -L ../coll/four.lnx demo.prg gamma.prg delta.prg)
add coll/four.lnx DEMO demo.prg
add coll/four.lnx GAMMA gamma.prg
add coll/four.lnx DELTA delta.prg
(cd coll/p && cbmconvert -v0 -P ../../src/alpha.prg ../../src/gamma.prg)
add coll/p/alpha.p00 ALPHA alpha.prg
add coll/p/gamma.p00 GAMMA gamma.prg
fixtures t64 coll/five.t64 ALPHA=src/alpha.prg DEMO=src/demo.prg
add coll/five.t64 ALPHA alpha.prg
add coll/five.t64 DEMO demo.prg
fixtures crt coll/six.crt src/rom.prg src/demo.prg
add coll/six.crt 'bank 0 $8000' rom.prg
add coll/six.crt 'bank 1 $0801' demo.prg
# The disk and tape kinds read through a D64 or as tapes: G64 from cc1541
# and, for 40 tracks (which cc1541 does not write), from the test writer;
# X64 and TAP from the test writer (the TAP with jitter, drift, a damaged
# first copy, pauses and a turbo stretch); C2N from cbmconvert; a Zip-Code
# set from disk2zip, whose zip2disk gives the D64 back.
images() { python3 "$here/image_writers.py" "$@"; }
cc1541 -f demo -w src/demo.prg -f gamma -w src/gamma.prg -g coll/seven.g64 src/seven.d64 >/dev/null
add coll/seven.g64 DEMO demo.prg
add coll/seven.g64 GAMMA gamma.prg
cc1541 -4 -f alpha -w src/alpha.prg src/forty.d64 >/dev/null
images g64 coll/forty.g64 src/forty.d64
add coll/forty.g64 ALPHA alpha.prg
images x64 coll/eight.x64 src/seven.d64
add coll/eight.x64 DEMO demo.prg
add coll/eight.x64 GAMMA gamma.prg
images tap coll/nine.tap --version 0 --jitter 0.04 --drift 0.05 --damage GAMMA --pause --turbo 5 DEMO=src/demo.prg GAMMA=src/gamma.prg
add coll/nine.tap DEMO demo.prg
add coll/nine.tap GAMMA gamma.prg
(cd src && cbmconvert -v0 -C ../coll/ten.c2n delta.prg demo.prg)
add coll/ten.c2n DELTA delta.prg
add coll/ten.c2n DEMO demo.prg
mkdir coll/zip && disk2zip src/seven.d64 coll/zip/eleven >/dev/null
add 'coll/zip/1!eleven' DEMO demo.prg
add 'coll/zip/1!eleven' GAMMA gamma.prg
cp src/alpha.prg coll/sub/Seven.PRG
add coll/sub/Seven.PRG '' alpha.prg
cp src/clean.prg coll/sub/clean.prg
add coll/sub/clean.prg '' clean.prg
echo "not a program" >coll/readme.txt
ln -s "$work/src" coll/link-to-folder
chmod a-w coll coll/* coll/p/* coll/sub/* coll/zip/* 2>/dev/null
stamp() { find coll -type f -exec sha256sum {} + | sort; find coll -type f -printf '%p %T@ %A@\n' | sort; }
before=$(stamp)

# The guarantee, on every kind.
"$kavrocheck" --format=json --hits coll >report.jsonl 2>err
status=$?
if [ "$status" = 1 ] && [ ! -s err ] && fixtures compare report.jsonl "$manifest" "$kavroscan"; then
  pass "every program agrees with kavroscan on its bytes as a file"
else
  fail "guarantee: status $status, $(cat err)"
fi
[ "$(wc -l <report.jsonl)" = "$(wc -l <"$manifest")" ] && pass "the walk finds every program and nothing else" ||
  fail "the walk: $(wc -l <report.jsonl) objects for $(wc -l <"$manifest") programs"
grep -q link-to-folder report.jsonl && fail "followed a link to a folder" || pass "links to folders are not followed"

# The independent tools read their own files back: zip2disk gives the D64
# the Zip-Code set was made from, cbmconvert the C2N's programs.
mkdir -p out/zip out/c2n
zip2disk coll/zip/eleven out/zip/eleven.d64 >/dev/null 2>&1
(cd out/c2n && cbmconvert -v0 -c ../../coll/ten.c2n) >/dev/null 2>&1
if cmp -s out/zip/eleven.d64 src/seven.d64 && cmp -s out/c2n/delta.prg src/delta.prg && cmp -s out/c2n/demo.prg src/demo.prg; then
  pass "zip2disk and cbmconvert read back the Zip-Code set and the C2N the report describes"
else
  fail "zip2disk / cbmconvert -c: $(cd out && find zip c2n -type f | tr '\n' ' ')"
fi

# cbmconvert reads the same programs out of the containers.
mkdir -p out/d64 out/d81 out/lnx out/p00
(cd out/d64 && cbmconvert -v0 -d ../../coll/one.d64) >/dev/null 2>&1
(cd out/d81 && cbmconvert -v0 -d ../../coll/sub/three.d81) >/dev/null 2>&1
(cd out/lnx && cbmconvert -v0 -l ../../coll/four.lnx) >/dev/null 2>&1
(cd out/p00 && cbmconvert -v0 -p ../../coll/p/gamma.p00) >/dev/null 2>&1
if cmp -s out/d64/alpha.prg src/alpha.prg && cmp -s out/d64/beta.prg src/beta.prg && cmp -s out/d64/delta.seq src/delta.prg &&
  cmp -s out/d81/demo.prg src/demo.prg && cmp -s out/lnx/gamma.prg src/gamma.prg && cmp -s out/p00/gamma.prg src/gamma.prg; then
  pass "cbmconvert extracts the very programs the report describes"
else
  fail "cbmconvert extraction differs from the sources: $(cd out && find . -type f | tr '\n' ' ')"
fi

# The same report on any number of threads, and on one processor.
"$kavrocheck" --format=json --hits -j 1 coll >one.jsonl 2>/dev/null
"$kavrocheck" --format=json --hits -j 7 coll >seven.jsonl 2>/dev/null
if command -v taskset >/dev/null; then taskset -c 0 "$kavrocheck" --format=json --hits coll >pinned.jsonl 2>/dev/null; else cp one.jsonl pinned.jsonl; fi
cmp -s one.jsonl report.jsonl && cmp -s seven.jsonl report.jsonl && cmp -s pinned.jsonl report.jsonl &&
  pass "the same report on 1, 7 and all threads and on one processor" || fail "reports differ by thread count"

# Standard input: told by content, read as a stream.
cat coll/one.d64 | "$kavrocheck" --format=csv - >stdin.csv
"$kavrocheck" --format=csv coll/one.d64 | sed 's|^coll/one.d64,|-,|' >file.csv
cmp -s stdin.csv file.csv && pass "a disk image through a pipe reads as the file does" || fail "standard input"

# Exit statuses and errors.
"$kavrocheck" -q coll/sub/clean.prg >/dev/null 2>&1; s0=$?
"$kavrocheck" -q src/demo.prg >/dev/null 2>&1; s1=$?
head -c 100000 coll/one.d64 >broken.d64
"$kavrocheck" broken.d64 coll/sub/clean.prg >broken.out 2>broken.err; s2=$?
[ "$s0$s1$s2" = 012 ] && pass "exit status 0 clean, 1 incompatible, 2 error" || fail "exit statuses $s0 $s1 $s2"
grep -q '^none .*coll/sub/clean.prg$' broken.out && [ "$(wc -l <broken.err)" = 1 ] &&
  grep -q '^kavrocheck: broken.d64: size 100000 is not a d64 image size' broken.err &&
  pass "a damaged image gets one error line and the run goes on" || fail "damaged image: $(cat broken.err)"
"$kavrocheck" --format=yaml coll >/dev/null 2>usage.err; s=$?
[ "$s" = 2 ] && [ "$(wc -l <usage.err)" = 1 ] && pass "a bad option value: one line, exit 2" || fail "bad option"
"$kavrocheck" >/dev/null 2>&1; [ $? = 2 ] && pass "no path: usage, exit 2" || fail "no path"
"$kavrocheck" --help | grep -q -- '--format' && "$kavrocheck" --version | grep -q '^kavrocheck ' &&
  pass "--help and --version on standard output" || fail "--help/--version"

# Failed output: a full device and a reader that goes away.
if [ -w /dev/full ]; then
  "$kavrocheck" --format=json --hits coll >/dev/full 2>full.err; s=$?
  [ "$s" = 2 ] && grep -q 'cannot write the report: No space left on device' full.err &&
    pass "a full device is reported, exit 2" || fail "/dev/full: status $s, $(cat full.err)"
fi
for i in $(seq 1 300); do printf 'coll\n'; done >many.txt
xargs "$kavrocheck" --format=json --hits <many.txt 2>pipe.err | head -c 10 >/dev/null
s=${PIPESTATUS[0]}
[ "$s" = 2 ] || [ "$s" = 123 ] && grep -q 'Broken pipe' pipe.err && pass "a reader that goes away: reported, no signal" ||
  fail "reader gone: status $s, $(head -c 200 pipe.err)"

# Colour on a terminal only, and never with NO_COLOR.
if command -v script >/dev/null; then
  script -qec "'$kavrocheck' --hits coll/sub/Seven.PRG" /dev/null >tty.out 2>&1
  NO_COLOR=1 script -qec "'$kavrocheck' --hits coll/sub/Seven.PRG" /dev/null >tty-nocolor.out 2>&1
  "$kavrocheck" --hits coll/sub/Seven.PRG >pipe.out 2>&1
  esc=$(printf '\033')
  grep -q "${esc}\[31mincompatible${esc}\[0m" tty.out && ! grep -q "$esc" tty-nocolor.out && ! grep -q "$esc" pipe.out &&
    pass "colour on a pseudo-terminal, none with NO_COLOR or to a pipe" || fail "colour: $(od -c tty.out | head -5)"
else
  skip "colour on a pseudo-terminal" "no script(1) here"
fi

# Skipped files are counted and, when asked, named.
"$kavrocheck" -q --list-skipped coll >skipped.out 2>skipped.err
grep -q '; 2 files skipped: 1 not a C64 kind, 1 link$' skipped.out && grep -q 'coll/readme.txt: skipped: not a C64 kind' skipped.err &&
  pass "skipped files counted and listed" || fail "skipped: $(tail -1 skipped.out) / $(cat skipped.err)"

[ "$(stamp)" = "$before" ] && pass "no input was changed, nor its time stamps" || fail "inputs changed"
finish
