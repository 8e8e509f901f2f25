#!/usr/bin/env bash
# kavrocheck on hostile collections, each case small: it must end, with
# exit 0, 1 or 2, within its time, in bounded memory, with the error row
# or the line on standard error that the case calls for.
#   KavrocheckHostile.sh KAVROCHECK SOURCE_DIR [SLOWER]
# SLOWER (a sanitizer's build): every time limit is ten times as long and
# memory is not measured.
set -uo pipefail
kavrocheck=$(realpath "$1") top=$(realpath "$2") slower=${3:-}
here=$top/tests/e2e
. "$here/lib.sh"
fixture() { python3 "$here/hostile_fixtures.py" "$@"; }

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work"

# bounded NAME SECONDS MIB -- COMMAND...: runs COMMAND at -j 1 and -j 16
# (the options go first), each within SECONDS and MIB of peak memory and
# exiting 0, 1 or 2; its output is left in out.1/err.1 and out.16/err.16.
bounded() {
  local name=$1 seconds=$2 mib=$3 jobs
  shift 4
  [ -n "$slower" ] && seconds=$((seconds * 10)) mib=0
  for jobs in 1 16; do
    /usr/bin/time -f %M -o "rss.$jobs" timeout "$seconds" "$kavrocheck" -j "$jobs" "$@" >"out.$jobs" 2>"err.$jobs"
    local rc=$?
    local kib
    kib=$(tail -n 1 "rss.$jobs")
    if [ "$rc" -gt 2 ]; then
      fail "$name at -j $jobs: exit status $rc (124: over $seconds s)"
      return 1
    fi
    if [ "$mib" != 0 ] && [ "$kib" -gt $((mib * 1024)) ]; then
      fail "$name at -j $jobs: $((kib / 1024)) MiB, over $mib MiB"
      return 1
    fi
  done
  return 0
}
# has NAME FILE TEXT: FILE holds TEXT.
has() { grep -qF -- "$3" "$2" || { fail "$1: no '$3' in $2"; head -c 600 "$2"; echo; return 1; }; }

cp "$top/samples/demo.prg" demo.prg

fixture jumper jumper.prg

# A file of a walked folder that became a FIFO, and named devices.
mkdir walked
cp demo.prg walked/a.prg
mkfifo walked/b.prg
if bounded "a FIFO in a walked folder, devices named" 20 512 -- --format=csv walked /dev/zero /dev/urandom &&
  has fifo out.16 "/dev/zero,,prg,PRG,,0,0,0,0,0,0,error,not a file: character device," &&
  has fifo out.1 "/dev/urandom,,prg,PRG,,0,0,0,0,0,0,error,not a file: character device," &&
  has fifo out.16 "walked/a.prg,"; then
  pass "a FIFO in a walked folder is not opened; devices are error rows"
fi

# A named FIFO is read to its end, as a stream.
mkfifo named.prg
(cat demo.prg >named.prg &)
timeout 20 "$kavrocheck" --format=csv named.prg >out 2>err
if [ $? = 1 ] && has "named FIFO" out "named.prg,,prg,PRG,2049,"; then
  pass "a named FIFO is read as a stream"
fi

# A subfolder without search permission: an error row, never a silent
# skip. Root may search any folder, so as root the run is an ordinary user's.
mkdir -p locked/in
cp demo.prg locked/in/c.prg
chmod a-x locked/in
chmod 755 "$work" locked
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
"${as_user[@]}" timeout 20 "$kavrocheck" --format=csv locked >out 2>err
if [ $? = 2 ] && has "locked folder" out "locked/in/c.prg,,prg,PRG,,0,0,0,0,0,0,error,cannot read: Permission denied,"; then
  pass "a folder without search permission gives an error row, exit 2"
fi
chmod -R u+rwx locked

# Jumps between written stretches cost no search of memory each time.
# Images made to be slow to decode: a G64 of syncs and headers only, a TAP
# of endless leaders whose blocks go nowhere.
fixture syncs-g64 syncs.g64
fixture leaders-tap leaders.tap
if bounded "a G64 of syncs and headers only" 20 512 -- --format=csv syncs.g64 &&
  has "G64 of syncs" out.1 "syncs.g64,,g64," &&
  bounded "a TAP of leaders without blocks" 20 512 -- --format=csv leaders.tap &&
  has "TAP of leaders" out.1 "no program in the standard format"; then
  pass "G64 and TAP images made to be slow to decode end in time"
fi

if bounded "a program that jumps across all of memory" 20 512 -- --format=csv jumper.prg &&
  has jumper out.1 "cycles without a hand-over"; then
  pass "a program that jumps across all of memory runs its budget in time"
fi

# Bombs measured across nesting: a zip of gzipped programs of zeros, each
# inner gz far below the floor.
fixture zeros-zip nested.zip
if bounded "a zip of gzipped zeros" 60 512 -- --format=csv nested.zip &&
  has "nested bomb" out.16 "its file unpacks to more than 100 times its size and over 1 GiB: not read further"; then
  pass "bytes inflated inside nested archives count against the outer file"
fi
# A zip of overlapping entries: libarchive stops at the second header that
# lies inside the first entry's data; whatever it does, the run is bounded.
fixture overlap-zip overlap.zip
if bounded "a zip of overlapping entries" 60 512 -- --format=csv overlap.zip && has "overlap" out.1 "overlap.zip,"; then
  pass "a zip of overlapping entries ends in time"
fi
# Millions of hits in one program, with --hits: the JSON line and the text
# are written as they are made, never held whole.
fixture hits-gz hits.prg.gz
if bounded "5.6 million hits as JSON" 60 512 -- --hits --format=json hits.prg.gz &&
  has "hits JSON" out.16 '"compatible_addresses": 5592405'; then
  pass "a program's hits are written as they are made"
fi

# Many programs that each run their whole budget, in one file: the file's
# budget ends them.
fixture loops-t64 loops.t64
fixture loops-zip loops.zip
if bounded "a T64 of counter loops" 20 512 -- --format=csv --unpack-cycles=1000000 loops.t64 &&
  has "T64 budget" out.16 "the file's unpack budget is spent" &&
  bounded "a zip of counter loops" 20 512 -- --format=csv --unpack-cycles=1000000 loops.zip &&
  has "zip budget" out.1 "the file's unpack budget is spent"; then
  pass "one file's programs share one unpack budget"
fi

# Containers of far too many programs, and archives of them.
fixture lnx-zip lynx.zip
fixture chips-zip chips.zip
if bounded "a zip of Lynx files of empty entries" 20 512 -- --format=csv lynx.zip &&
  has "Lynx cap" out.16 'error,"more than 100,000 programs: ' &&
  bounded "a zip of CRTs of empty CHIP packets" 20 512 -- --format=csv chips.zip &&
  has "CHIP cap" out.1 'error,"more than 100,000 programs: ' && [ "$(wc -l <out.16)" -le 100010 ]; then
  pass "a container or archive gives at most 100,000 programs"
fi
# Memory does not grow with the threads: a folder of such files.
mkdir lynx-folder
for i in 1 2 3 4; do fixture empty-lnx "lynx-folder/empty$i.lnx.gz"; done
if bounded "a folder of Lynx files of empty entries" 20 512 -- --format=csv lynx-folder &&
  [ "$(grep -c 'more than 100,000 programs' out.16)" = 4 ]; then
  pass "a folder of capped containers stays within its memory at -j 16"
fi

# Static tracing pays for what it visits from the file's budget: a tape of
# programs that are NOP sleds to the end of memory.
fixture sleds-t64 sleds.t64
if bounded "a T64 of NOP sleds" 20 512 -- --format=csv --total-unpack-cycles=100000000 sleds.t64 &&
  has "static budget" out.16 "not traced: the file's unpack budget is spent" && cmp -s out.1 out.16; then
  pass "static tracing stops where the file's budget ends, the same at every -j"
fi

# One memory budget for the run: sixteen zips that each fit wait for room
# and are checked whole; a file whose rows alone need more is cut, with
# one error row, at the same row at every -j; long names count too.
mkdir tiny-folder
fixture tiny-zip tiny.zip
for i in $(seq 10 25); do ln -f tiny.zip "tiny-folder/$i.zip"; done
if bounded "sixteen zips of 10,000 programs in 16 MiB" 20 160 -- --format=csv --memory=16 tiny-folder &&
  ! grep -q "needs more" out.16 && [ "$(wc -l <out.16)" = 160001 ] && cmp -s out.1 out.16; then
  pass "files that fit the run's memory wait for room and are checked whole"
fi
fixture many-t64 many.t64
fixture names-tgz names.tgz
fixture hits-t64 hits.t64
if bounded "a T64 of 4,000 programs in 2 MiB" 20 512 -- --format=csv --memory=2 many.t64 &&
  has "rows cut" out.16 "many.t64,,t64,,,0,0,0,0,0,0,error,needs more than 2 MiB: not checked," && cmp -s out.1 out.16 &&
  bounded "5,000 names of 4,000 bytes in 8 MiB" 20 512 -- --format=csv --memory=8 names.tgz &&
  has "names cut" err.1 "names.tgz: needs more than 8 MiB: not checked" && cmp -s out.1 out.16 &&
  bounded "2,000 x 5,461 hits in 32 MiB" 20 512 -- --format=csv --hits --memory=32 hits.t64 &&
  has "hits cut" err.16 "hits.t64: needs more than 32 MiB: not checked" && cmp -s out.1 out.16 &&
  bounded "the same hits, not shown" 20 128 -- --format=csv --hits --show=none --memory=32 hits.t64 &&
  ! grep -q "needs more" err.16; then
  pass "a file that needs more than the memory is cut at the same row at every -j"
fi

# Names that would take over a terminal or a spreadsheet.
mkdir names
printf '\x01\x08\x20\xd5\xff' >"names/$(printf 'evil\x1b]0;owned\x07\x0aincompatible 9 9 9 9 9 forged.prg')"
printf '\x01\x08\x20\xd5\xff' >"names/=HYPERLINK(1).prg"
timeout 20 "$kavrocheck" names >out 2>err
if [ $? = 0 ] && ! grep -q $'\x1b' out && [ "$(wc -l <out)" = 5 ] &&
  has "escaped name" out 'names/evil\x1B]0;owned\x07\x0Aincompatible 9 9 9 9 9 forged.prg' &&
  (cd names && timeout 20 "$kavrocheck" --format=csv '=HYPERLINK(1).prg' >../out 2>../err) && has "formula" out "\"'=HYPERLINK(1).prg\""; then
  pass "names are shown harmlessly in text and CSV"
fi

finish
