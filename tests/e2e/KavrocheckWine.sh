#!/usr/bin/env bash
# kavrocheck's Windows program under Wine: a folder whose names lie outside
# any ANSI code page, every kind the tests can make without extra tools,
# the report in order, exit statuses and a full device.
# Usage: KavrocheckWine.sh PATH/TO/kavrocheck.exe
set -u
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
. "$here/lib.sh"
command -v wine >/dev/null || { echo "wine not found (Debian: wine64)"; exit 1; }
wine cmd /c exit >/dev/null 2>&1
check() { wine "$exe" "$@"; }

folder='Sammlung – 日本語'
mkdir -p "$folder/Ä sub"
printf '\x01\x08\x20\xB1\xFF\x00' >"$folder/Ä sub/bad.prg"
printf '\x01\x08\x20\xD5\xFF\x00' >"$folder/good.PRG"
printf 'C64File\0GOOD\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x08\x20\xD5\xFF\x00' >"$folder/good.p00"
head -c 174848 /dev/zero >"$folder/empty.d64"
printf 'notes' >"$folder/notes.txt"
chmod 0444 "$folder/good.PRG"

check --format=csv "$folder" >out 2>err
rc=$?
printf '%s\r\n' \
  "file,entry,kind,type,load,size,incompatible_calls,incompatible_addresses,compatible_calls,compatible_addresses,zero_page,verdict,error,unpacked_load,unpacked_size,unpacked_start,unpacked_stages,unpacked_incompatible_calls,unpacked_incompatible_addresses,unpacked_compatible_calls,unpacked_compatible_addresses,unpacked_zero_page,unpack_note,file_incompatible_calls,file_incompatible_addresses,file_compatible_calls,file_compatible_addresses,file_zero_page,checked,note,confidence,code_incompatible_calls,code_incompatible_addresses,code_compatible_calls,code_compatible_addresses,code_zero_page,code_share" \
  "$folder/empty.d64,,d64,,,174848,0,0,0,0,0,error,no directory (the header's link is 0/0),,,,,,,,,,,,,,,,,,,,,,,," \
  "$folder/good.PRG,,prg,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,," \
  "$folder/good.p00,GOOD,p00,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,," \
  "$folder/Ä sub/bad.prg,,prg,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,," >expected.csv
if [ "$rc" = 2 ] && cmp -s out expected.csv; then
  pass "a folder with names outside the ANSI code page, in byte order, each kind"
else
  fail "folder report: exit $rc"
  diff <(od -c expected.csv) <(od -c out) | head -n 20
fi
[ "$(cat err)" = "kavrocheck: $folder/empty.d64: no directory (the header's link is 0/0)" ] &&
  pass "one error line on standard error" || fail "standard error: $(cat err)"

check -q "$folder/good.PRG" >/dev/null 2>&1; s0=$?
check -q "$folder/Ä sub/bad.prg" >/dev/null 2>&1; s1=$?
[ "$s0$s1" = 01 ] && pass "exit status 0 and 1" || fail "exit statuses $s0 $s1"
check --format=json "$folder" >/dev/full 2>err; s=$?
[ "$s" = 2 ] && grep -q 'cannot write the report' err && pass "output to a full device" || fail "full device: $s"
printf 'PK\3\4 whatever' >games.zip
check --format=csv games.zip >zip.csv 2>zip.err; s=$?
[ "$s" = 2 ] && grep -q '^games.zip,,zip,,,0,0,0,0,0,0,error,archives are not supported in this build' zip.csv &&
  pass "an archive: not supported in this build" || fail "archive on Windows: $s $(cat zip.csv)"
# Saved unpacked programs: a new file, never one that is there.
printf '\x01\x08\x0B\x08\x0A\x00\x9E2061\x00\x00\x00\xA2\x00\xBD\x1F\x08\x49\xFF\x9D\x00\x20\xE8\xE0\x06\xD0\xF3\x4C\x00\x20\xDF\x4E\x00\x7A\x45\x9F' >packed.prg
mkdir saved && printf 'keep' >saved/packed.prg.prg
check -q --save-unpacked=saved packed.prg >/dev/null 2>&1; s=$?
[ "$s" = 1 ] && [ "$(cat saved/packed.prg.prg)" = keep ] &&
  [ "$(head -c 2 saved/packed.prg-2.prg | od -An -tx1 | tr -d ' \n')" = 0020 ] &&
  pass "an unpacked program saved beside a file of its name, never over it" || fail "--save-unpacked: $s $(ls saved)"
finish
