#!/usr/bin/env bash
# Packed programs: C and assembler programs built here (cc65's samples and
# tests/e2e/unpack), each packed with the test packers (tests/e2e/packers:
# run-length and LZ, handing over by JMP, RTS and BASIC's RUN) and packed
# twice. kavrocheck must unpack every one to the original: the same size,
# exactly the original's counts and hits, and the same report on one thread
# as on all.
#   KavrocheckUnpack.sh KAVROCHECK SOURCE_DIR [--table]
# --table also prints how many verdicts are right with and without unpacking.
set -euo pipefail
kavrocheck=$(realpath "${1:?KAVROCHECK}")
source_dir=$(realpath "${2:?SOURCE_DIR}")
table=${3:-}
pack=$source_dir/tests/e2e/packers/pack.py
for tool in cl65 acme cc1541 python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "work: $work"
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"

# variant: packer and hand-over, once or twice (the inner one first)
variants=(rle-jmp lz-rts lz-run rle-jmp+lz-rts lz-run+rle-jmp)
mkdir orig "${variants[@]}"
samples=/usr/share/cc65/samples
[ -d "$samples" ] || { echo "needs cc65's samples ($samples)" >&2; exit 2; }
for source in "$samples"/*.c; do  # some samples are for other machines
  cl65 -t c64 -O -I "$samples" -o "orig/$(basename "$source" .c).prg" "$source" >/dev/null 2>&1 || true
done
# cl65 leaves its objects beside the source: compile copies.
cp -r "$source_dir"/tests/e2e/unpack sources
for source in sources/*.c; do
  cl65 -t c64 -O -o "orig/$(basename "$source" .c).prg" "$source"
done
for source in "$source_dir"/tests/e2e/unpack/*.a; do
  acme -f cbm -o "orig/$(basename "$source" .a).prg" "$source"
done
rm -f orig/*.o
[ "$(ls orig | wc -l)" -ge 15 ] || { echo "not ok - only $(ls orig | wc -l) programs built" >&2; exit 1; }
for program in orig/*.prg; do
  name=$(basename "$program")
  for variant in "${variants[@]}"; do
    input=$program
    IFS=+ read -ra passes <<<"$variant"
    for pass in "${passes[@]}"; do
      python3 "$pack" "${pass%-*}" "${pass#*-}" "$input" "$variant/$name.tmp"
      mv "$variant/$name.tmp" "$variant/$name"
      input=$variant/$name
    done
  done
done

for folder in orig "${variants[@]}"; do
  "$kavrocheck" --format=json --hits -q "$folder" >"$folder.json" || [ $? = 1 ]
  # The same report on one thread as on all of them.
  "$kavrocheck" --format=json --hits -q -j 1 "$folder" >"$folder-j1.json" || [ $? = 1 ]
  cmp "$folder-j1.json" "$folder.json" || { echo "not ok - $folder: -j 1 differs"; exit 1; }
done

# Each unpacked program saved as a file, under its file's name.
"$kavrocheck" -q --save-unpacked=saved lz-run+rle-jmp >/dev/null || [ $? = 1 ]
"$kavrocheck" --format=json --hits -q --no-unpack saved >saved.json || [ $? = 1 ]
# Names from a disk stay inside the folder, and a link planted where a
# program would be saved is never written through.
first=$(ls lz-rts | head -n 1)
cc1541 -f '../../escape' -w "lz-rts/$first" hostile.d64 >/dev/null
mkdir hostile-out
ln -s "$work/victim" hostile-out/hostile.d64_ESCAPE.prg
"$kavrocheck" -q --save-unpacked=hostile-out hostile.d64 >/dev/null || [ $? = 1 ]
if [ -e victim ] || [ -e ESCAPE ] || [ -e ../ESCAPE ] || [ ! -s hostile-out/hostile.d64_ESCAPE-2.prg ]; then
  echo "not ok - --save-unpacked with a hostile name: $(ls -la hostile-out)"
  exit 1
fi

# A file size limit of 1 KiB: each larger save fails with "File too large"
# instead of the process being killed, no part of a program stays, the
# smaller ones are saved whole, and the report is complete.
mkdir limited full
# The report and the errors go through pipes to files the limit does not
# bind.
{ (
  ulimit -f 1
  status=0
  "$kavrocheck" -q --format=csv --save-unpacked=limited lz-rts 2>&1 >&3 3>&- || status=$?
  echo "$status" >limited.status
) | cat >limited.err; } 3>&1 | cat >limited.csv
status=$(cat limited.status)
"$kavrocheck" -q --format=csv --save-unpacked=full lz-rts >full.csv || [ $? = 1 ]
too_large=$(grep -c 'cannot save the unpacked program in limited: File too large' limited.err || true)
whole=yes
for saved in limited/*.prg; do
  [ -e "$saved" ] || continue
  cmp -s "$saved" "full/$(basename "$saved")" || whole=no
done
if [ "$status" != 2 ] || [ "$whole" != yes ] || [ "$too_large" = 0 ] ||
  [ $(($(ls limited/*.prg | wc -l) + too_large)) != "$(ls full | wc -l)" ] || ! cmp -s limited.csv full.csv; then
  echo "not ok - --save-unpacked past the file size limit: status $status, $(ls limited/*.prg | wc -l) saved, $too_large too large"
  head -n 3 limited.err
  exit 1
fi

python3 - "$table" "${variants[@]}" <<'PYTHON'
import json, os, sys

COUNTS = ["incompatible_calls", "incompatible_addresses", "compatible_calls", "compatible_addresses", "zero_page"]

def verdict(c):
    if c["incompatible_calls"] + c["incompatible_addresses"]: return "incompatible"
    if c["compatible_calls"] + c["compatible_addresses"] + c["zero_page"]: return "compatible"
    return "none"

def load(name):
    with open(name) as f:
        return {os.path.basename(r["file"]): r for r in map(json.loads, f)}

orig = load("orig.json")
failures = 0
for name, r in orig.items():
    if r["unpacked"] is not None or not r["unpack_note"]:
        print(f"not ok - {name}: a plain program, yet unpacked {r['unpacked']} note {r['unpack_note']!r}")
        failures += 1
rows = []
for variant in sys.argv[2:]:
    title = ", then ".join(variant.split("+")).replace("-", " by ")
    packed = load(variant + ".json")
    right_as_is = right_unpacked = 0
    stages = variant.count("+") + 1
    start = None if variant.split("+")[0].endswith("-run") else 2061  # the inner pass hands over last
    for name, original in orig.items():
        p = packed.get(name)
        u = p and p["unpacked"]
        # The top level is the program checked: the unpacked one, its hits
        # without offsets in the file; the file's own counts apart.
        addresses = [dict(h, offset=None) for h in original["hits"]]
        if not u or u["size"] != original["size"] or u["stages"] != stages or u["start"] != start or \
           any(u[c] != original[c] for c in COUNTS) or u["hits"] != original["hits"] or \
           any(p[c] != original[c] for c in COUNTS) or p["hits"] != addresses or p["checked"] != "unpacked" or \
           p["file_counts"] is None or p["verdict"] != original["verdict"]:
            print(f"not ok - {variant}/{name}: {p and (p['unpacked'], p['unpack_note'])} against {original}")
            failures += 1
            continue
        right_unpacked += 1
        right_as_is += verdict(p["file_counts"]) == original["verdict"]
    rows.append((title, right_as_is, right_unpacked, len(packed)))
if sys.argv[1] == "--table":
    print("| packed with | right as they are | right, unpacked |")
    print("|---|---|---|")
    for title, as_is, unpacked, n in rows:
        print(f"| {title} | {as_is} of {n} | {unpacked} of {n} |")
    kinds = {}
    for r in orig.values(): kinds[r["verdict"]] = kinds.get(r["verdict"], 0) + 1
    print(f"programs: {kinds}")
saved = {os.path.basename(r["file"]): r for r in map(json.loads, open("saved.json"))}
if len(saved) != len(orig):
    print(f"not ok - --save-unpacked saved {len(saved)} programs of {len(orig)}")
    failures += 1
for name, original in orig.items():
    s = saved.get(name + ".prg")
    if not s or s["size"] != original["size"] or any(s[c] != original[c] for c in COUNTS) or \
       s["hits"] != original["hits"]:
        print(f"not ok - saved {name}: {s} against {original}")
        failures += 1
print(f"{sum(r[2] for r in rows)} packed programs unpacked to their originals, {len(saved)} saved, {failures} failures")
sys.exit(1 if failures else 0)
PYTHON
