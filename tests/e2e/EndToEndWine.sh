#!/usr/bin/env bash
# Runs the Windows program under Wine as a user would and compares its
# output byte for byte. Usage: EndToEndWine.sh PATH/TO/kavroscan.exe SOURCE_DIR
set -u
exe=$(realpath "$1")
source_dir=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
. "$here/lib.sh"

command -v wine >/dev/null || { echo "wine not found (Debian: wine64)"; exit 1; }
wine cmd /c exit >/dev/null 2>&1  # sets up the Wine prefix on first use
program() { wine "$exe" "$@"; }

usage_text >usage.txt
expect "no arguments" 0 usage.txt -- program

lines "Testing file missing.prg" "File not found!" >missing.txt
expect "missing file" 1 missing.txt -- program missing.prg

mkdir folder
lines "Testing file folder" "File not found!" >folder.txt
expect "directory" 1 folder.txt -- program folder

: >empty.prg
{ lines "Testing file empty.prg"; summary 0 0 0 0 0; } >empty.txt
expect "empty file" 0 empty.txt -- program empty.prg

(cd "$source_dir" && wine "$exe" samples/demo.prg) >out 2>err
if cmp -s out "$source_dir/samples/demo.expected" && [ ! -s err ]; then pass "sample program, CR LF not doubled"; else fail "sample program"; fi

{ head -c 65536 /dev/zero; printf '\x20\xB1\xFF'; } >past.prg
{ lines "Testing file past.prg" '$10000  JSR $FFB1   ;LISTEN'; summary 1 0 0 0 0; } >past.txt
expect "offset past 64 KiB" 0 past.txt -- program past.prg

for _ in $(seq 16); do printf '\x8D\x18\x03%.0s' $(seq 4096); done >many.prg
program many.prg /C >out 2>err
if [ "$(grep -c 'STA \$0318   ;NMI vector low' out)" = 65536 ] &&
  tail -n 3 out | cmp -s - <(lines "Calls: 0" "Addresses: 65536" "ZeroPage addresses: 0"); then
  pass "65536 hits counted in full"
else
  fail "65536 hits counted in full"
fi

# A name outside any ANSI code page: opened by its wide name, echoed in UTF-8.
name='Spiel – Ä日本語.prg'
printf '\x20\xA5\xF4\x20\x9E\xF4' >"$name"
hits() { lines "Testing file $1" '$0000  JSR $F4A5   ;direct LOAD' '$0003  JSR $F49E   ;direct LOAD'; summary 1 0 1 0 0; }
hits "$name" >unicode.txt
expect "file name outside the ANSI code page" 0 unicode.txt -- program "$name"

cp "$name" readonly.prg
chmod 0444 readonly.prg
hits readonly.prg >readonly.txt
expect "read-only file" 0 readonly.txt -- program readonly.prg

program readonly.prg >/dev/full 2>err
rc=$?
if [ "$rc" = 28 ]; then pass "output to a full device"; else fail "output to a full device: exit $rc"; fi

finish
