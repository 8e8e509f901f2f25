#!/usr/bin/env bash
# kavrocheck on archives made by zip, 7z, lha, tar, gzip, bzip2 and xz:
#   KavrocheckArchives.sh KAVROCHECK KAVROSCAN SOURCE_DIR
# The guarantee holds inside them; damaged, encrypted, deep and oversized
# archives each give their error and the run goes on.
set -uo pipefail
kavrocheck=$(realpath "$1") kavroscan=$(realpath "$2") top=$(realpath "$3")
here=$top/tests/e2e
. "$here/lib.sh"
fixtures() { python3 "$here/kavrocheck_fixtures.py" "$@"; }
for tool in cc1541 python3 zip 7z lha tar gzip bzip2 xz; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir src a
cp "$top/samples/demo.prg" src/demo.prg
fixtures program src/alpha.prg 0x0801 9000 1
fixtures program src/beta.prg 0xC000 30000 2
fixtures program src/gamma.prg 0x1000 1200 3
cc1541 -f alpha -w src/alpha.prg -f beta -w src/beta.prg src/disk1.d64 >/dev/null
echo "notes" >src/readme.txt
manifest=$work/manifest.tsv
: >"$manifest"
add() { printf '%s\t%s\t%s\n' "$1" "$2" "$work/src/$3" >>"$manifest"; }

(cd src && zip -q ../a/games.zip disk1.d64 demo.prg readme.txt)
add a/games.zip disk1.d64/ALPHA alpha.prg
add a/games.zip disk1.d64/BETA beta.prg
add a/games.zip demo.prg demo.prg
(cd a && zip -q nested.zip games.zip && zip -q twice.zip nested.zip && rm nested.zip)
add a/twice.zip nested.zip/games.zip/disk1.d64/ALPHA alpha.prg
add a/twice.zip nested.zip/games.zip/disk1.d64/BETA beta.prg
add a/twice.zip nested.zip/games.zip/demo.prg demo.prg
gzip -c src/disk1.d64 >a/disk1.d64.gz
add a/disk1.d64.gz disk1.d64/ALPHA alpha.prg
add a/disk1.d64.gz disk1.d64/BETA beta.prg
bzip2 -c src/gamma.prg >a/gamma.prg.bz2
add a/gamma.prg.bz2 gamma.prg gamma.prg
xz -c src/demo.prg >a/demo.xz
add a/demo.xz demo demo.prg
(cd src && 7z a -bd -bso0 ../a/set.7z gamma.prg disk1.d64)
add a/set.7z gamma.prg gamma.prg
add a/set.7z disk1.d64/ALPHA alpha.prg
add a/set.7z disk1.d64/BETA beta.prg
(cd src && lha -aq ../a/bbs.lzh demo.prg gamma.prg)
add a/bbs.lzh demo.prg demo.prg
add a/bbs.lzh gamma.prg gamma.prg
mkdir -p tree/games && cp src/alpha.prg src/disk1.d64 tree/games/
tar -C tree -czf a/tree.tar.gz games
tar -C tree -cJf a/tree.txz games
add a/tree.tar.gz games/alpha.prg alpha.prg
add a/tree.tar.gz games/disk1.d64/ALPHA alpha.prg
add a/tree.tar.gz games/disk1.d64/BETA beta.prg
add a/tree.txz games/alpha.prg alpha.prg
add a/tree.txz games/disk1.d64/ALPHA alpha.prg
add a/tree.txz games/disk1.d64/BETA beta.prg

"$kavrocheck" --format=json --hits a >report.jsonl 2>err
status=$?
if [ "$status" = 1 ] && [ ! -s err ] && fixtures compare report.jsonl "$manifest" "$kavroscan"; then
  pass "every program in zip, nested zip, gz, bz2, xz, 7z, lzh, tar.gz and txz agrees with kavroscan"
else
  fail "archives: status $status, $(head -c 300 err)"
fi
[ "$(wc -l <report.jsonl)" = "$(wc -l <"$manifest")" ] && pass "entries of unknown kinds are skipped" ||
  fail "$(wc -l <report.jsonl) objects for $(wc -l <"$manifest") programs"
grep -q '"file": "a/games.zip", "entry": \["disk1.d64", "ALPHA"\], "kind": "d64"' report.jsonl &&
  grep -q '"file": "a/games.zip", "entry": \["demo.prg"\], "kind": "prg"' report.jsonl &&
  pass "entry paths outermost first, kind where the program was found" || fail "entry paths"

# Standard input.
cat a/games.zip | "$kavrocheck" --format=csv - | sed 's|^-,|a/games.zip,|' >pipe.csv
"$kavrocheck" --format=csv a/games.zip >file.csv
cmp -s pipe.csv file.csv && pass "a zip through a pipe" || fail "zip on standard input"
# Names beyond ASCII as zip's UTF-8 flag, 7z and pax tar write them: each
# entry is found by its extension, whatever its name's letters, whatever
# the locale kavrocheck runs in.
mkdir names
cp src/demo.prg 'names/spiel-ä.prg' && cp src/demo.prg 'names/日本.prg'
python3 - <<'PYTHON'
import zipfile
with zipfile.ZipFile("names.zip", "w") as z:  # sets the UTF-8 flag for these names
    for name in ["spiel-ä.prg", "日本.prg"]:
        z.write("names/" + name, name)
# And one without the flag, its name in code page 437 as the format has it.
class Cp437(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits
with zipfile.ZipFile("cp437.zip", "w") as z:
    z.writestr(Cp437("müller.prg"), open("names/spiel-ä.prg", "rb").read())
PYTHON
(cd names && LC_ALL=C.UTF-8 7z a -bd -bso0 ../names.7z ./*.prg && LC_ALL=C.UTF-8 tar --format=pax -cf ../names.tar ./*.prg)
LC_ALL=C "$kavrocheck" --format=csv names.zip names.7z names.tar >names.csv 2>names.err; s=$?
found=$(grep -c -e ',spiel-ä.prg,prg,PRG,' -e ',日本.prg,prg,PRG,' -e ',./spiel-ä.prg,prg,PRG,' -e ',./日本.prg,prg,PRG,' names.csv)
[ "$s" = 1 ] && [ "$found" = 6 ] && pass "entries named beyond ASCII in zip, 7z and pax tar are checked" ||
  fail "names beyond ASCII: status $s, $found of 6 rows: $(cat names.csv names.err | head -c 600)"
LC_ALL=C "$kavrocheck" --format=csv cp437.zip >cp437.csv 2>&1; s=$?
[ "$s" = 1 ] && grep -q '^cp437.zip,müller.prg,prg,PRG,' cp437.csv && pass "a zip name without the UTF-8 flag is read as code page 437" ||
  fail "code page 437: status $s, $(head -c 600 cp437.csv)"
fixtures program src/large.prg 0x0801 $((17 * 1024 * 1024)) 9
(cd src && 7z a -bd -bso0 -mx0 ../large.7z large.prg)
cat large.7z | "$kavrocheck" --format=csv - >big7z.csv 2>big7z.err; s=$?
[ "$s" = 2 ] && grep -q '^-,,7z,,,.*,error,needs a seekable file' big7z.csv && pass "a 7z larger than memory on a pipe: needs a seekable file" ||
  fail "7z on a pipe: status $s, $(cat big7z.csv big7z.err)"
"$kavrocheck" --format=csv large.7z >large.csv 2>&1
grep -q '^large.7z,large.prg,prg,PRG,2049,' large.csv && pass "the same 7z as a file" || fail "large 7z file: $(cat large.csv)"

# Damage and limits: each gets its error, the rest goes on.
mkdir bad
(cd src && zip -q -P secret ../bad/secret.zip demo.prg)
head -c 3000 a/games.zip >bad/cut.zip
echo "not a zip" >bad/fake.zip
cp a/games.zip bad/zz-good.zip
cp a/games.zip inner.zip
for i in 1 2 3 4 5 6 7 8; do zip -q "n$i.zip" inner.zip && mv "n$i.zip" inner.zip; done
mv inner.zip bad/deep.zip
head -c $((300 * 1024 * 1024)) /dev/zero | gzip -1 >bad/huge.prg.gz
head -c $((220 * 1024 * 1024)) /dev/zero >zero.prg
for i in 1 2 3 4 5; do ln zero.prg "zero$i.prg"; done
zip -q -1 bad/bomb.zip zero1.prg zero2.prg zero3.prg zero4.prg zero5.prg
rm zero*.prg
start=$(date +%s)
"$kavrocheck" --format=json bad >bad.jsonl 2>bad.err; s=$?
took=$(($(date +%s) - start))
expect_error() {  # FILE ENTRY-FRAGMENT MESSAGE-FRAGMENT WHAT
  if grep -F "\"file\": \"bad/$1\"" bad.jsonl | grep -F "$2" | grep -F '"verdict": "error"' | grep -qF "$3"; then
    pass "$4"
  else
    fail "$4: $(grep -F "bad/$1" bad.jsonl | head -c 400)"
  fi
}
[ "$s" = 2 ] && pass "damaged archives: exit 2" || fail "damaged archives: exit $s"
expect_error secret.zip '"entry": ["demo.prg"]' 'encrypted, not checked' "an encrypted entry"
expect_error cut.zip '"kind": "zip"' '"error": "' "a truncated zip: libarchive's message"
expect_error fake.zip '"kind": "zip", "type": ""' '"error": "' "a .zip that is no zip is an error of its kind"
expect_error deep.zip '' 'nested deeper than 8 containers' "nesting deeper than 8"
expect_error huge.prg.gz '"entry": ["huge.prg"]' 'larger than 256 MiB unpacked' "an entry over 256 MiB, found by its bytes"
expect_error bomb.zip '"entry": []' 'unpacks to more than 100 times its size' "a decompression bomb"
grep -q '"file": "bad/zz-good.zip", "entry": \["demo.prg"\], .*"verdict": "incompatible"' bad.jsonl &&
  pass "the archive after the damaged ones is checked" || fail "zz-good.zip"
[ "$(wc -l <bad.err)" -ge 6 ] && pass "one line on standard error per error" || fail "stderr: $(cat bad.err)"
[ "$took" -le 30 ] && pass "bomb and huge entry stop early (${took} s)" || fail "limits took ${took} s"
finish
