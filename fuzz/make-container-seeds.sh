#!/usr/bin/env bash
# Writes the seed corpora of the container fuzz targets: small valid
# containers of every kind, made by cc1541, cbmconvert, zip, 7z, lha, tar
# and the compressors, and the end-to-end test's fixture script. Disk images are stored as the disk targets read
# their input: a layout byte, then the directory track's sectors, then the
# others in order, up to the last one in use.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
fixtures() { python3 "$top/tests/e2e/kavrocheck_fixtures.py" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$top/fuzz/corpus
images() { python3 "$top/tests/e2e/image_writers.py" "$@"; }
for kind in d64 d71 d81 t64 lnx p00 crt g64 x64 tap c2n zipcode walk; do mkdir -p "$corpus/$kind" && rm -f "$corpus/$kind"/*; done
cd "$work"
fixtures program a.prg 0x0801 300 1
fixtures program b.prg 0xC000 700 2
printf '\x01\x08\x20\xb1\xff' >c.prg
cc1541 -f a -w a.prg -f b -w b.prg -T SEQ -f c -w c.prg d64.d64 >/dev/null
cc1541 -f a -w a.prg -f c -w c.prg d71.d71 >/dev/null
cc1541 -f b -w b.prg -f c -w c.prg d81.d81 >/dev/null
python3 - d64.d64 d71.d71 d81.d81 "$corpus" <<'PY'
import sys
def sectors_on(tracks, t):
    if tracks == 80: return 40
    if tracks == 70 and t > 35: t -= 35
    return 21 if t <= 17 else 19 if t <= 24 else 18 if t <= 30 else 17
for path, tracks, kind in zip(sys.argv[1:4], (35, 70, 80), ("d64", "d71", "d81")):
    image = open(path, "rb").read()
    first, n = {}, 0
    for t in range(1, tracks + 1):
        first[t] = n
        n += sectors_on(tracks, t)
    d = 40 if tracks == 80 else 18
    order = [first[d] + s for s in range(sectors_on(tracks, d))]
    order += [s for s in range(n) if not first[d] <= s < first[d] + sectors_on(tracks, d)]
    used = max(i for i, s in enumerate(order) if any(image[s * 256:(s + 1) * 256]))
    seed = bytes([0]) + b"".join(image[s * 256:(s + 1) * 256] for s in order[:used + 1])
    open("%s/%s/seed-1" % (sys.argv[4], kind), "wb").write(seed)
PY
fixtures t64 "$corpus/t64/seed-1" A=a.prg B=b.prg
fixtures crt "$corpus/crt/seed-1" a.prg b.prg
cbmconvert -v0 -L "$corpus/lnx/seed-1" a.prg b.prg c.prg
cbmconvert -v0 -P a.prg && cp a.p00 "$corpus/p00/seed-1"
# walk: archives of containers and programs, nested, as standard input.
zip -q w.zip a.prg c.prg a.p00 && cp w.zip "$corpus/walk/seed-1"
cp "$corpus/t64/seed-1" t.t64 && zip -q nest.zip w.zip t.t64 && cp nest.zip "$corpus/walk/seed-2"
gzip -c "$corpus/lnx/seed-1" >"$corpus/walk/seed-3"
tar -cJf "$corpus/walk/seed-4" a.prg b.prg
7z a -bd -bso0 w.7z a.prg c.prg && cp w.7z "$corpus/walk/seed-5"
lha -aq w.lzh a.prg b.prg && cp w.lzh "$corpus/walk/seed-6"
bzip2 -c c.prg >"$corpus/walk/seed-7"
cp "$corpus/crt/seed-1" "$corpus/walk/seed-8"
# The disk and tape kinds: a G64 of the tracks in use only, an X64 as its
# header and then as the disk targets read a disk, a TAP, a C2N, a
# Zip-Code set as the reader takes one (each part's length, then its bytes).
images g64 "$corpus/g64/seed-1" d64.d64 --only 1,18
images x64 x.x64 d64.d64
head -c 64 x.x64 >"$corpus/x64/seed-1" && tail -c +2 "$corpus/d64/seed-1" >>"$corpus/x64/seed-1"
images tap "$corpus/tap/seed-1" C=c.prg A=a.prg
cbmconvert -v0 -C "$corpus/c2n/seed-1" c.prg a.prg
disk2zip d64.d64 zc >/dev/null
python3 - "$corpus/zipcode/seed-1" 1!zc 2!zc 3!zc 4!zc <<'PY'
import sys
out = b""
for path in sys.argv[2:] + [None]:
    data = open(path, "rb").read() if path else None
    out += (len(data).to_bytes(4, "little") + data) if data is not None else b"\xff\xff\xff\xff"
open(sys.argv[1], "wb").write(out)
PY
