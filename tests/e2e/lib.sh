# Helpers shared by the end-to-end scripts: counting, expected output,
# and running a command against it.
passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "not ok - $1"; }
skip() { skipped=$((skipped + 1)); echo "skip - $1: $2"; }
finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" = 0 ]
  exit
}

# lines TEXT...: each argument as one CR LF line.
lines() { for line in "$@"; do printf '%s\r\n' "$line"; done; }
summary() { # summary IC IA CC CA ZP
  lines "" "KAVRO incompatible routines or addresses" "Calls: $1" "Addresses: $2" "" \
    "KAVRO compatible routines or addresses" "Calls: $3" "Addresses: $4" "ZeroPage addresses: $5"
}
usage_text() {
  lines "Kavroscan V1.0 - KERNAL calls and addresses in C64 program files" \
    "Checks all important KAVRO calls and addresses." "" "Usage: Kavroscan filename [/i or /c]" \
    "      /i - check only KAVRO incompatible Calls/Addresses" \
    "      /c - check only KAVRO compatible Calls/Addresses" \
    "       without parameter - check all suspected Calls/Addresses" "" "" \
    "Questions and reports: see README.md of the Kavroscan distribution."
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
