#!/usr/bin/env bash
# Runs the built program as a user would and compares its output byte for
# byte. Usage: EndToEnd.sh PATH/TO/kavroscan SOURCE_DIR
set -u
program=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "not ok - $1"; }
skip() { skipped=$((skipped + 1)); echo "skip - $1: $2"; }

# lines TEXT...: each argument as one CR LF line.
lines() { for line in "$@"; do printf '%s\r\n' "$line"; done; }
summary() {  # summary IC IA CC CA ZP
  lines "" "KAVRO incompatible routines or addresses" "Calls: $1" "Addresses: $2" "" \
    "KAVRO compatible routines or addresses" "Calls: $3" "Addresses: $4" "ZeroPage addresses: $5"
}

# expect NAME STATUS EXPECTED_FILE -- COMMAND...: runs the command with
# stdout to out and stderr to err; stdout must equal the file, stderr stay empty.
expect() {
  local name=$1 status=$2 expected=$3
  shift 4
  "$@" >out 2>err
  local rc=$?
  if [ "$rc" != "$status" ]; then
    fail "$name: exit status $rc, expected $status"
  elif ! cmp -s out "$expected"; then
    fail "$name: output differs"
    diff <(od -c "$expected") <(od -c out) | head -n 10
  elif [ -s err ]; then
    fail "$name: wrote to standard error"
  else
    pass "$name"
  fi
}

lines "Kavroscan V1.0 - KERNAL calls and addresses in C64 program files" \
  "Checks all important KAVRO calls and addresses." "" "Usage: Kavroscan filename [/i or /c]" \
  "      /i - check only KAVRO incompatible Calls/Addresses" \
  "      /c - check only KAVRO compatible Calls/Addresses" \
  "       without parameter - check all suspected Calls/Addresses" "" "" \
  "Questions and reports: see README.md of the Kavroscan distribution." >usage.txt
expect "no arguments" 0 usage.txt -- "$program"

lines "Testing file missing.prg" "File not found!" >missing.txt
expect "missing file" 1 missing.txt -- "$program" missing.prg

mkdir folder
lines "Testing file folder" "File not found!" >folder.txt
expect "directory" 1 folder.txt -- "$program" folder

: >empty.prg
{ lines "Testing file empty.prg"; summary 0 0 0 0 0; } >empty.txt
expect "empty file" 0 empty.txt -- "$program" empty.prg

(cd "$source_dir" && "$program" samples/demo.prg) >out 2>err
if cmp -s out "$source_dir/samples/demo.expected" && [ ! -s err ]; then pass "sample program"; else fail "sample program"; fi

head -c 65535 /dev/zero >edge.prg
printf '\x20\xB1\xFF' >>edge.prg
{ lines "Testing file edge.prg" '$FFFF  JSR $FFB1   ;LISTEN'; summary 1 0 0 0 0; } >edge.txt
expect "last four-digit offset" 0 edge.txt -- "$program" edge.prg
{ head -c 65536 /dev/zero; printf '\x20\xB1\xFF'; } >past.prg
{ lines "Testing file past.prg" '$10000  JSR $FFB1   ;LISTEN'; summary 1 0 0 0 0; } >past.txt
expect "first five-digit offset" 0 past.txt -- "$program" past.prg

for _ in $(seq 16); do printf '\x8D\x18\x03%.0s' $(seq 4096); done >many.prg
"$program" many.prg /c >out 2>err
if [ "$(grep -c 'STA \$0318   ;NMI vector low' out)" = 65536 ] &&
  tail -n 3 out | cmp -s - <(lines "Calls: 0" "Addresses: 65536" "ZeroPage addresses: 0"); then
  pass "65536 hits counted in full"
else
  fail "65536 hits counted in full"
fi

printf '\x20\xA5\xF4\x20\x9E\xF4' >two.prg
{ lines "Testing file fifo" '$0000  JSR $F4A5   ;direct LOAD' '$0003  JSR $F49E   ;direct LOAD'; summary 1 0 1 0 0; } >fifo.txt
mkfifo fifo
(sleep 0.2; cat two.prg; sleep 0.2; printf '') >fifo &
expect "FIFO fed by another process" 0 fifo.txt -- "$program" fifo
wait

sed 's/Testing file fifo/Testing file \/dev\/stdin/' fifo.txt >stdin.txt
expect "pipe as /dev/stdin" 0 stdin.txt -- bash -c "cat two.prg | '$program' /dev/stdin"

"$program" two.prg >/dev/full 2>err
rc=$?
if [ "$rc" = 28 ] && [ ! -s err ]; then pass "output to a full device"; else fail "output to a full device: exit $rc"; fi

"$program" two.prg >&- 2>err
rc=$?
if [ "$rc" = 9 ] && [ ! -s err ]; then pass "closed standard output"; else fail "closed standard output: exit $rc"; fi

# A reader that goes away: the write fails with EPIPE, the process is not killed.
statuses=$(bash -c "'$program' many.prg | head -c 10 >/dev/null; echo \${PIPESTATUS[0]}")
if [ "$statuses" = 32 ]; then pass "reader gone"; else fail "reader gone: exit $statuses"; fi

cp two.prg readonly.prg
chmod 0444 readonly.prg
sed 's/Testing file fifo/Testing file readonly.prg/' fifo.txt >readonly.txt
before=$(stat -c '%Y %s' readonly.prg; md5sum <readonly.prg)
if [ "$(id -u)" != 0 ]; then
  expect "read-only file" 0 readonly.txt -- "$program" readonly.prg
elif command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null &&
  setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$program"; then
  expect "read-only file, unprivileged user" 0 readonly.txt -- setpriv --reuid=nobody --regid=nogroup --clear-groups "$program" readonly.prg
else
  skip "read-only file, unprivileged user" "no unprivileged user can run $program here"
fi
after=$(stat -c '%Y %s' readonly.prg; md5sum <readonly.prg)
if [ "$before" = "$after" ]; then pass "input left unchanged"; else fail "input left unchanged"; fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
