#!/usr/bin/env bash
# Runs the built program as a user would and compares its output byte for
# byte. Usage: EndToEnd.sh PATH/TO/kavroscan SOURCE_DIR [large]
# With "large", runs only the tests on files of a GiB and more.
set -u
program=$(realpath "$1")
source_dir=$(realpath "$2")
part=${3:-default}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1

. "$here/lib.sh"

# as_nobody COMMAND...: runs the command as an unprivileged user; fails at
# once when no such user can be had.
can_drop=no
if [ "$(id -u)" != 0 ]; then
  can_drop=self
elif command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$program" 2>/dev/null; then
  can_drop=nobody
fi
as_nobody() {
  case $can_drop in
    self) "$@" ;;
    nobody) setpriv --reuid=nobody --regid=nogroup --clear-groups "$@" ;;
    *) return 125 ;;
  esac
}

if [ "$part" = large ]; then
  # Offsets past 32 bits: a sparse file of 5 GiB with a call at its end.
  truncate -s 5G sparse.prg
  printf '\x20\xB1\xFF' >>sparse.prg
  { lines "Testing file sparse.prg" '$140000000  JSR $FFB1   ;LISTEN'; summary 1 0 0 0 0; } >sparse.txt
  expect "offset past 4 GiB" 0 sparse.txt -- "$program" sparse.prg

  # Bytes appended while the file is read are read too.
  truncate -s 1G grow.prg
  "$program" grow.prg >out 2>err &
  reader=$!
  printf '\x20\xB1\xFF' >>grow.prg
  wait "$reader"
  if grep -q '^\$40000000  JSR \$FFB1   ;LISTEN' out; then pass "file growing while read"; else fail "file growing while read"; fi
  finish
fi

# The inputs, all made before any run so that one look afterwards shows
# that no run changed them.
mkdir folder
: >empty.prg
head -c 65535 /dev/zero >edge.prg
printf '\x20\xB1\xFF' >>edge.prg
{ head -c 65536 /dev/zero; printf '\x20\xB1\xFF'; } >past.prg
for _ in $(seq 16); do printf '\x8D\x18\x03%.0s' $(seq 4096); done >many.prg
printf '\x20\xA5\xF4\x20\x9E\xF4' >two.prg
cp two.prg readonly.prg
chmod 0444 readonly.prg
cp two.prg locked.prg
chmod 0000 locked.prg
touch -d '2001-02-03 04:05:06' ./*.prg
fingerprint() { for f in ./*.prg; do stat -c '%n %s %Y' "$f"; done; cat ./*.prg 2>/dev/null | md5sum; }
before=$(fingerprint)

usage_text >usage.txt
expect "no arguments" 0 usage.txt -- "$program"

lines "Testing file missing.prg" "File not found!" >missing.txt
expect "missing file" 1 missing.txt -- "$program" missing.prg

lines "Testing file folder" "File not found!" >folder.txt
expect "directory" 1 folder.txt -- "$program" folder

{ lines "Testing file empty.prg"; summary 0 0 0 0 0; } >empty.txt
expect "empty file" 0 empty.txt -- "$program" empty.prg

(cd "$source_dir" && "$program" samples/demo.prg) >out 2>err
if cmp -s out "$source_dir/samples/demo.expected" && [ ! -s err ]; then pass "sample program"; else fail "sample program"; fi

{ lines "Testing file edge.prg" '$FFFF  JSR $FFB1   ;LISTEN'; summary 1 0 0 0 0; } >edge.txt
expect "last four-digit offset" 0 edge.txt -- "$program" edge.prg
{ lines "Testing file past.prg" '$10000  JSR $FFB1   ;LISTEN'; summary 1 0 0 0 0; } >past.txt
expect "first five-digit offset" 0 past.txt -- "$program" past.prg

"$program" many.prg /c >out 2>err
if [ "$(grep -c 'STA \$0318   ;NMI vector low' out)" = 65536 ] &&
  tail -n 3 out | cmp -s - <(lines "Calls: 0" "Addresses: 65536" "ZeroPage addresses: 0"); then
  pass "65536 hits counted in full"
else
  fail "65536 hits counted in full"
fi

hits() { lines "Testing file $1" '$0000  JSR $F4A5   ;direct LOAD' '$0003  JSR $F49E   ;direct LOAD'; summary 1 0 1 0 0; }
hits fifo >fifo.txt
mkfifo fifo
(sleep 0.2; cat two.prg) >fifo &
expect "FIFO fed by another process" 0 fifo.txt -- "$program" fifo
wait

hits /dev/stdin >stdin.txt
expect "pipe as /dev/stdin" 0 stdin.txt -- bash -c "cat two.prg | '$program' /dev/stdin"

{ lines "Testing file /dev/null"; summary 0 0 0 0 0; } >devnull.txt
expect "character device as input" 0 devnull.txt -- "$program" /dev/null

"$program" two.prg >/dev/full 2>err
rc=$?
if [ "$rc" = 28 ] && [ ! -s err ]; then pass "output to a full device"; else fail "output to a full device: exit $rc"; fi
"$program" two.prg >&- 2>err
rc=$?
if [ "$rc" = 9 ] && [ ! -s err ]; then pass "closed standard output"; else fail "closed standard output: exit $rc"; fi

# A reader that goes away: the write fails with EPIPE, the process is not killed.
statuses=$(bash -c "'$program' many.prg 2>err | head -c 10 >/dev/null; echo \${PIPESTATUS[0]}")
if [ "$statuses" = 32 ] && [ ! -s err ]; then pass "reader gone"; else fail "reader gone: exit $statuses"; fi

if [ "$can_drop" != no ]; then
  hits readonly.prg >readonly.txt
  expect "read-only file, unprivileged user" 0 readonly.txt -- as_nobody "$program" readonly.prg
  lines "Testing file locked.prg" "File not found!" >locked.txt
  expect "file of mode 0000, unprivileged user" 1 locked.txt -- as_nobody "$program" locked.prg
else
  skip "read-only file, unprivileged user" "no unprivileged user can be had here"
  skip "file of mode 0000, unprivileged user" "no unprivileged user can be had here"
fi

after=$(fingerprint)
if [ "$before" = "$after" ]; then pass "inputs left unchanged"; else fail "inputs left unchanged"; fi
finish
