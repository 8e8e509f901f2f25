#!/usr/bin/env bash
# Real programs for the benchmarks: Debian cc65's C samples and acme's
# examples, built, and each also packed by the test packers (by turns LZ
# or run-length, handing over by JMP, RTS or BASIC's RUN), half of those
# packed again.
#   bench/make-pool.sh OUT     (needs cl65, acme and python3)
set -euo pipefail
for tool in cl65 acme python3; do command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }; done
top=$(cd "$(dirname "$0")/.." && pwd)
out=$1
pack="$top/tests/e2e/packers/pack.py"
built=$(mktemp -d)
trap 'rm -rf "$built"' EXIT
mkdir -p "$out"
# cl65 writes its object files beside the source: build copies.
cp -r /usr/share/cc65/samples "$built/samples"
for source in "$built"/samples/*.c; do
  name=$(basename "$source" .c)
  cl65 -t c64 -O -o "$built/$name.prg" "$source" -I "$built/samples" >/dev/null 2>&1 || rm -f "$built/$name.prg"
done
for source in /usr/share/doc/acme/examples/*.a; do
  (cd "$(dirname "$source")" && acme -f cbm -o "$built/$(basename "$source" .a).acme.prg" "$(basename "$source")") \
    >/dev/null 2>&1 || true
done
n=0
for program in "$built"/*.prg; do
  base=$(basename "$program" .prg)
  cp "$program" "$out/$base.prg"
  case $((n % 3)) in 0) how="lz jmp" ;; 1) how="rle rts" ;; *) how="lz run" ;; esac
  # shellcheck disable=SC2086
  python3 "$pack" $how "$program" "$out/$base.packed.prg" 2>/dev/null || true
  if [ $((n % 2)) = 0 ] && [ -f "$out/$base.packed.prg" ]; then
    python3 "$pack" rle jmp "$out/$base.packed.prg" "$out/$base.twice.prg" 2>/dev/null || true
  fi
  n=$((n + 1))
done
