#!/usr/bin/env bash
# Writes SIZE bytes of real C64 machine code to OUT: the C samples that
# Debian's cc65 ships, built for the C64, its C64 drivers, and acme's
# examples, concatenated over and over.
#   bench/make-real-code.sh OUT SIZE      (needs cc65 and acme)
set -euo pipefail
out=${1:?OUT}
size=${2:?SIZE}
for tool in cl65 acme; do command -v "$tool" >/dev/null || { echo "needs $tool (Debian: cc65, acme)" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
samples=/usr/share/cc65/samples
for source in "$samples"/*.c; do
  name=$(basename "$source" .c)
  cl65 -t c64 -O -o "$work/$name.prg" "$source" -I "$samples" >/dev/null 2>&1 || true  # some samples are for other machines
done
cp /usr/share/cc65/target/c64/drv/*/* "$work/" 2>/dev/null || true
for source in /usr/share/doc/acme/examples/*.a; do
  (cd "$(dirname "$source")" && acme -f cbm -o "$work/$(basename "$source" .a).acme.prg" "$(basename "$source")") >/dev/null 2>&1 || true
done
count=$(find "$work" -type f | wc -l)
[ "$count" -gt 0 ] || { echo "no program could be built" >&2; exit 1; }
find "$work" -type f | sort | xargs cat >"$work/all.bin"
: >"$out"
while [ "$(stat -c %s "$out")" -lt "$size" ]; do cat "$work/all.bin" >>"$out"; done
truncate -s "$size" "$out"
echo "$count programs, $(stat -c %s "$work/all.bin") bytes, repeated to $size bytes" >&2
