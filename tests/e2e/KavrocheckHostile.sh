#!/usr/bin/env bash
# kavrocheck on hostile collections, each case small: it must end, with
# exit 0, 1 or 2, within its time, in bounded memory, with the error row
# or the line on standard error that the case calls for.
#   KavrocheckHostile.sh KAVROCHECK SOURCE_DIR
set -uo pipefail
kavrocheck=$(realpath "$1") top=$(realpath "$2")
here=$top/tests/e2e
. "$here/lib.sh"

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work"

# bounded NAME SECONDS MIB -- COMMAND...: runs COMMAND at -j 1 and -j 16
# (the options go first), each within SECONDS and MIB of peak memory and
# exiting 0, 1 or 2; its output is left in out.1/err.1 and out.16/err.16.
bounded() {
  local name=$1 seconds=$2 mib=$3 jobs
  shift 4
  for jobs in 1 16; do
    /usr/bin/time -f %M -o "rss.$jobs" timeout "$seconds" "$kavrocheck" -j "$jobs" "$@" >"out.$jobs" 2>"err.$jobs"
    local rc=$?
    local kib
    kib=$(tail -n 1 "rss.$jobs")
    if [ "$rc" -gt 2 ]; then
      fail "$name at -j $jobs: exit status $rc (124: over $seconds s)"
      return 1
    fi
    if [ "$kib" -gt $((mib * 1024)) ]; then
      fail "$name at -j $jobs: $((kib / 1024)) MiB, over $mib MiB"
      return 1
    fi
  done
  return 0
}
# has NAME FILE TEXT: FILE holds TEXT.
has() { grep -qF -- "$3" "$2" || { fail "$1: no '$3' in $2"; head -c 600 "$2"; echo; return 1; }; }

cp "$top/samples/demo.prg" demo.prg

# A program that marks $0400-$FFFF written (all RAM visible), then loops
# INC / JMP $FF00 / JMP $0400 until its cycles run out: every jump is a
# hand-over within written memory.
python3 - <<'PY'
code = bytes([0x78, 0xA9, 0x34, 0x85, 0x01, 0xA9, 0x00, 0x85, 0xFB, 0xA9, 0x04, 0x85, 0xFC, 0xA0, 0x00,
              0xB1, 0xFB, 0x91, 0xFB, 0xC8, 0xD0, 0xF9, 0xE6, 0xFC, 0xD0, 0xF5])
for address, value in ((0x0400, 0xE6), (0x0401, 0x02), (0x0402, 0x4C), (0x0403, 0x00), (0x0404, 0xFF),
                       (0xFF00, 0x4C), (0xFF01, 0x00), (0xFF02, 0x04)):
    code += bytes([0xA9, value, 0x8D, address & 0xFF, address >> 8])
code += bytes([0x4C, 0x00, 0x04])
basic = bytes([0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E]) + b"2061" + bytes([0, 0, 0])
open("jumper.prg", "wb").write(basic + code)
PY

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
if bounded "a program that jumps across all of memory" 20 512 -- --format=csv jumper.prg &&
  has jumper out.1 "cycles without a hand-over"; then
  pass "a program that jumps across all of memory runs its budget in time"
fi

# Bombs measured across nesting: a zip of gzipped programs of zeros, each
# inner gz far below the floor.
python3 - <<'PY'
import gzip, zipfile
inner = gzip.compress(bytes(96 << 20), 9)
with zipfile.ZipFile("nested.zip", "w", zipfile.ZIP_STORED) as z:
    for i in range(24):
        z.writestr("zeros%02d.prg.gz" % i, inner)
PY
if bounded "a zip of gzipped zeros" 60 512 -- --format=csv nested.zip &&
  has "nested bomb" out.16 "its file unpacks to more than 100 times its size and over 1 GiB: not read further"; then
  pass "bytes inflated inside nested archives count against the outer file"
fi
# Millions of hits in one program, with --hits: the JSON line and the text
# are written as they are made, never held whole.
python3 -c "
import gzip
open('hits.prg.gz', 'wb').write(gzip.compress(b'\\x01\\x08' + b'\\x8d\\x18\\x03' * ((16 << 20) // 3), 9))"
if bounded "5.6 million hits as JSON" 60 512 -- --hits --format=json hits.prg.gz &&
  has "hits JSON" out.16 '"compatible_addresses": 5592405'; then
  pass "a program's hits are written as they are made"
fi

finish
