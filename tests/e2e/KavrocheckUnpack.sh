#!/usr/bin/env bash
# Packed programs: C and assembler programs built here (cc65's samples and
# tests/e2e/unpack), each packed with TSCrunch and with pucrunch, and packed
# twice (TSCrunch twice; pucrunch, then TSCrunch). kavrocheck must unpack
# every one to the original: the same size, exactly the original's counts and
# hits, and the same report on one thread as on all.
#   KavrocheckUnpack.sh KAVROCHECK SOURCE_DIR [--table]
# --table also prints how many verdicts are right with and without unpacking.
set -euo pipefail
kavrocheck=$(realpath "${1:?KAVROCHECK}")
source_dir=$(realpath "${2:?SOURCE_DIR}")
table=${3:-}
crunchers=$source_dir/../shared/tools/crunchers
for tool in cl65 acme gcc python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -f "$crunchers/build.sh" ] || { echo "the crunchers are not beside the project ($crunchers)" >&2; exit 2; }
work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "work: $work"
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"

bash "$crunchers/build.sh" bin >/dev/null 2>&1
mkdir orig ts pu ts-ts pu-ts
samples=/usr/share/cc65/samples
for source in "$samples"/*.c; do  # some samples are for other machines
  cl65 -t c64 -O -I "$samples" -o "orig/$(basename "$source" .c).prg" "$source" >/dev/null 2>&1 || true
done
for source in "$source_dir"/tests/e2e/unpack/*.c; do
  cl65 -t c64 -O -o "orig/$(basename "$source" .c).prg" "$source"
done
for source in "$source_dir"/tests/e2e/unpack/*.a; do
  acme -f cbm -o "orig/$(basename "$source" .a).prg" "$source"
done
rm -f orig/*.o
for program in orig/*.prg; do
  name=$(basename "$program")
  bin/tscrunch -q -x '$080D' "$program" "ts/$name" >/dev/null
  bin/tscrunch -q -x '$080D' "ts/$name" "ts-ts/$name" >/dev/null
  # pucrunch's output for a program it cannot shrink moves the packed data
  # down with a loop made for moving it up, which garbles it (a C64 runs it
  # the same way): such programs are left out of the pucrunch sets.
  bin/pucrunch -c64 -x2061 "$program" "pu/$name" >/dev/null 2>&1
  if [ "$(stat -c %s "pu/$name")" -ge "$(stat -c %s "$program")" ]; then
    echo "# pucrunch cannot shrink $name: left out of its sets"
    rm "pu/$name"
    continue
  fi
  bin/tscrunch -q -x '$080D' "pu/$name" "pu-ts/$name" >/dev/null
done

for folder in orig ts pu ts-ts pu-ts; do
  "$kavrocheck" --format=json --hits -q "$folder" >"$folder.json" || [ $? = 1 ]
  # The same report on one thread as on all of them.
  "$kavrocheck" --format=json --hits -q -j 1 "$folder" >"$folder-j1.json" || [ $? = 1 ]
  cmp "$folder-j1.json" "$folder.json" || { echo "not ok - $folder: -j 1 differs"; exit 1; }
done
"$kavrocheck" --format=json -q --no-unpack ts >ts-as-is.json || [ $? = 1 ]

python3 - "$table" <<'PYTHON'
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
for variant, title in [("ts", "TSCrunch"), ("pu", "pucrunch"), ("ts-ts", "TSCrunch, then TSCrunch"),
                       ("pu-ts", "pucrunch, then TSCrunch")]:
    packed = load(variant + ".json")
    right_as_is = right_unpacked = 0
    stages = 2 if "-" in variant else 1
    for name, original in orig.items():
        if variant.startswith("pu") and not os.path.exists(os.path.join(variant, name)):
            continue
        p = packed.get(name)
        u = p and p["unpacked"]
        if not u or u["size"] != original["size"] or u["stages"] != stages or u["start"] != 2061 or \
           any(u[c] != original[c] for c in COUNTS) or u["hits"] != original["hits"] or \
           p["verdict"] != original["verdict"]:
            print(f"not ok - {variant}/{name}: {p and (p['unpacked'], p['unpack_note'])} against {original}")
            failures += 1
            continue
        right_unpacked += 1
        right_as_is += verdict(p) == original["verdict"]
    rows.append((title, right_as_is, right_unpacked, len(packed)))
if sys.argv[1] == "--table":
    print("| packed with | right as they are | right, unpacked |")
    print("|---|---|---|")
    for title, as_is, unpacked, n in rows:
        print(f"| {title} | {as_is} of {n} | {unpacked} of {n} |")
    kinds = {}
    for r in orig.values(): kinds[r["verdict"]] = kinds.get(r["verdict"], 0) + 1
    print(f"programs: {kinds}")
print(f"{sum(r[2] for r in rows)} packed programs unpacked to their originals, {failures} failures")
sys.exit(1 if failures else 0)
PYTHON
