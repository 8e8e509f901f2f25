#!/usr/bin/env bash
# Runs each script of examples/ on a small tree of programs whose names have
# spaces and wildcard characters.
# Usage: ExamplesTest.sh PATH/TO/kavroscan PATH/TO/kavrocheck SOURCE_DIR
set -u
export KAVROSCAN=$(realpath "$1") KAVROCHECK=$(realpath "$2")
examples=$(realpath "$3")/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0 failed=0
check() { if [ "$2" = "$3" ]; then passed=$((passed + 1)); echo "ok - $1"; else failed=$((failed + 1)); echo "not ok - $1"; diff <(echo "$2") <(echo "$3"); fi; }

mkdir -p "C64 Games/sub dir"
printf '\x20\xD5\xFF\x00' >"C64 Games/Good Game.prg"       # LOAD: compatible only
printf '\x20\xB1\xFF\x00' >"C64 Games/bad game.PRG"        # LISTEN
printf '\x8D\x26\x03\x00' >"C64 Games/sub dir/another [1].prg"  # CHROUT vector
printf '\x00\x00\x00' >"C64 Games/data.prg"
printf 'not a program' >"C64 Games/notes.txt"

out=$("$examples/check-folder.sh" "C64 Games")
check "check-folder: exit status" 1 "$?"
check "check-folder: files with incompatible hits, and the whole folder's counts" "$(printf '%s\n' \
  "VERDICT                INC-CALLS  INC-ADDRS COMP-CALLS COMP-ADDRS    COMP-ZP  PROGRAM" \
  "incompatible?                  1          0          0          0          0  C64 Games/bad game.PRG" \
  "incompatible?                  0          1          0          0          0  C64 Games/sub dir/another [1].prg" "" \
  "4 programs in 4 files: 2 incompatible, 1 compatible, 1 no hits, 0 errors; 1 file skipped: 1 not a C64 kind")" "$out"
printf '\x00\x00\x00' >"C64 Games/broken.d64"
"$examples/check-folder.sh" "C64 Games" >/dev/null 2>&1
check "check-folder: a damaged image" 2 "$?"
rm "C64 Games/broken.d64"
"$examples/check-folder.sh" "C64 Games/sub dir/.." >/dev/null
check "check-folder: same through another path" 1 "$?"
mkdir clean && cp "C64 Games/data.prg" clean/
"$examples/check-folder.sh" clean >/dev/null
check "check-folder: nothing found" 0 "$?"

out=$("$examples/check-parallel.sh" "C64 Games" | tr -d '\r')
check "check-parallel: one row per program" "$(printf '%s\n' \
  "file,entry,kind,type,load,size,incompatible_calls,incompatible_addresses,compatible_calls,compatible_addresses,zero_page,verdict,error,unpacked_load,unpacked_size,unpacked_start,unpacked_stages,unpacked_incompatible_calls,unpacked_incompatible_addresses,unpacked_compatible_calls,unpacked_compatible_addresses,unpacked_zero_page,unpack_note,file_incompatible_calls,file_incompatible_addresses,file_compatible_calls,file_compatible_addresses,file_zero_page,checked,note,confidence,code_incompatible_calls,code_incompatible_addresses,code_compatible_calls,code_compatible_addresses,code_zero_page,code_share" \
  "C64 Games/Good Game.prg,,prg,PRG,54560,4,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,," \
  "C64 Games/bad game.PRG,,prg,PRG,45344,4,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,," \
  "C64 Games/data.prg,,prg,PRG,0,3,0,0,0,0,0,none,,,,,,,,,,,,0,0,0,0,0,file,\"loads at \$0000, below \$0200\",,,,,,," \
  "C64 Games/sub dir/another [1].prg,,prg,PRG,9869,4,0,1,0,0,0,incompatible,,,,,,,,,,,,0,1,0,0,0,file,,unconfirmed,,,,,,")" "$out"

(cd "C64 Games" && zip -q -r ../games.zip .)
out=$("$examples/check-zip.sh" games.zip)
check "check-zip: exit status" 1 "$?"
check "check-zip: every program entry, wildcard characters and all (in the archive's order)" "$(printf '%s\n' \
  "VERDICT                INC-CALLS  INC-ADDRS COMP-CALLS COMP-ADDRS    COMP-ZP  PROGRAM" \
  "compatible?                    0          0          1          0          0  games.zip: Good Game.prg" \
  "incompatible?                  1          0          0          0          0  games.zip: bad game.PRG" \
  "none                           0          0          0          0          0  games.zip: data.prg [note: loads at \$0000, below \$0200]" \
  "incompatible?                  0          1          0          0          0  games.zip: sub dir/another [1].prg" "" \
  "4 programs in 1 file: 2 incompatible, 1 compatible, 1 no hits, 0 errors; 1 file skipped: 1 not a C64 kind" | sort)" "$(printf '%s\n' "$out" | sort)"
head -c 100 games.zip >cut.zip
"$examples/check-zip.sh" cut.zip >/dev/null 2>&1
check "check-zip: a damaged archive fails" 2 "$?"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
