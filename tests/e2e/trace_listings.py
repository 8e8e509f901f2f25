#!/usr/bin/env python3
"""Each hit's place against what the assembler and the linker say the bytes are.

  trace_listings.py KAVROCHECK SOURCE_DIR

tests/e2e/trace/known.a is built with acme, whose listing gives every
instruction's address and every data line's; tests/e2e/trace/known.c with
cc65, whose ld65 map gives the CODE, RODATA and DATA segments. Every hit at
an instruction start must be "code", every hit inside an instruction
"operand", and no hit in data "code". Then the verdicts: confirmed when an
incompatible hit is in code; unconfirmed when all lie in data, and then
--strict-code does not count them.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

KAVROCHECK, SOURCE_DIR = sys.argv[1], sys.argv[2]
HERE = os.path.join(SOURCE_DIR, "tests", "e2e", "trace")
failures = []
checks = 0


def check(what, ok, detail=""):
    global checks
    checks += 1
    print(("ok - " if ok else "not ok - ") + what)
    if not ok:
        failures.append(what)
        if detail:
            print("  " + str(detail).replace("\n", "\n  "))


def kavrocheck(*arguments):
    run = subprocess.run([KAVROCHECK, "-q", *arguments], capture_output=True, text=True)
    return run.returncode, run.stdout


def rows(*arguments):
    status, out = kavrocheck("--format=json", "--hits", *arguments)
    return status, [json.loads(line) for line in out.splitlines()]


def listing(path):
    """acme's report: (instruction starts with their lengths, data ranges)."""
    lines = []
    for text in open(path, encoding="latin-1"):
        m = re.match(r"\s*\d+\s+([0-9a-f]{4}) ([0-9a-f.]+)\s+(.*)$", text.rstrip("\n"))
        if m:
            lines.append((int(m.group(1), 16), m.group(2), m.group(3)))
    instructions, data = {}, []
    for i, (address, hexbytes, source) in enumerate(lines):
        # A long data line's bytes are cut short in the listing: it ends
        # where the next line starts.
        end = lines[i + 1][0] if i + 1 < len(lines) else address + len(hexbytes) // 2
        statement = re.sub(r"^[-+]+\s*|^\w+:\s*", "", source).strip()
        if statement.startswith("!"):
            data.append((address, end))
        else:
            instructions[address] = len(hexbytes) // 2
    return instructions, data


def segments(path):
    found = {}
    text = open(path).read().split("Segment list:")[1].split("Exports list")[0]
    for m in re.finditer(r"^(\w+)\s+([0-9A-F]{6})\s+([0-9A-F]{6})", text, re.M):
        found[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))
    return found


with tempfile.TemporaryDirectory() as work:
    for tool in ("acme", "cl65"):
        if shutil.which(tool) is None:
            sys.exit(f"needs {tool} (Debian: {'cc65' if tool == 'cl65' else tool})")
    prg, report = os.path.join(work, "known.prg"), os.path.join(work, "known.lst")
    subprocess.run(["acme", "-f", "cbm", "-o", prg, "-r", report, os.path.join(HERE, "known.a")],
                   check=True, capture_output=True)
    instructions, data = listing(report)
    status, [row] = rows(prg)
    places = {hit["address"]: hit["place"] for hit in row["hits"]}
    for address, place in sorted(places.items()):
        inside = [start for start, length in instructions.items() if start < address < start + length]
        in_data = any(first <= address < end for first, end in data)
        if address in instructions:
            expected = {"code"}
        elif inside:
            expected = {"operand"}
        elif in_data:
            expected = {"unreached", "operand"}
        else:
            expected = {"(not in the listing)"}
        check(f"acme: the hit at ${address:04X} is {place}", place in expected, f"expected {expected}")
    named = [(0x0816, "the text after a JSR", "unreached"), (0x081B, "inside LDA #$20", "operand"),
             (0x0854, "the routine reached only by an RTS", "code"), (0x0863, "reached by JMP () after a raster wait", "code"),
             (0x086C, "the IRQ handler installed through $0314", "code"), (0x0874, "a table", "unreached"),
             (0x0877, "a charset", "unreached")]
    for address, what, place in named:
        check(f"acme: {what} (${address:04X}) is {place}", places.get(address) == place, places)
    check("acme: confirmed, code_counts count the hits in code",
          row["confidence"] == "confirmed" and row["code_counts"]["incompatible_calls"] == 1
          and row["code_counts"]["incompatible_addresses"] == 1 and 0 < row["code_share"] < 1, row)

    # Built in the work folder: cl65 leaves its object file beside the source.
    c_prg, c_map, c_source = (os.path.join(work, name) for name in ("known-c.prg", "known.map", "known.c"))
    shutil.copy(os.path.join(HERE, "known.c"), c_source)
    subprocess.run(["cl65", "-t", "c64", "-O", "-m", c_map, "-o", c_prg, c_source], check=True, capture_output=True)
    segment = segments(c_map)
    status, [row] = rows(c_prg)
    in_data = [h for h in row["hits"] if any(segment[s][0] <= h["address"] <= segment[s][1]
                                             for s in ("RODATA", "DATA") if s in segment)]
    check("cc65: the tables and text in RODATA and DATA hold hits", len(in_data) >= 4, row["hits"])
    check("cc65: no hit in RODATA or DATA is code", all(h["place"] != "code" for h in in_data), in_data)
    check("cc65: the KERNAL calls of cbm_open are code",
          any(h["place"] == "code" and h["name"] == "SETLFS" for h in row["hits"]), row["hits"])
    check("cc65: incompatible only by its data: unconfirmed, exit 1 as before",
          row["verdict"] == "incompatible" and row["confidence"] == "unconfirmed" and status == 1, row)
    status, text = kavrocheck(c_prg)
    check("cc65: the text table marks the verdict", "\nincompatible? " in text, text)
    status, [strict] = rows("--strict-code", c_prg)
    check("cc65: --strict-code counts only code: compatible, exit 0",
          strict["verdict"] == "compatible" and strict["confidence"] == "confirmed" and status == 0, strict)
    status, out = kavrocheck("--show=unconfirmed", "--format=csv", c_prg, prg)
    check("--show=unconfirmed prints the unconfirmed row only",
          "known-c.prg" in out and "known.prg," not in out and status == 1, out)
    status, [traced] = rows(prg)
    status, [untraced] = rows("--no-trace", prg)
    counts = ("incompatible_calls", "incompatible_addresses", "compatible_calls", "compatible_addresses", "zero_page")
    check("--no-trace: every hit not traced, counts as before",
          all(h["place"] == "not traced" for h in untraced["hits"]) and untraced["code_counts"] is None
          and untraced["confidence"] == "unconfirmed" and all(traced[c] == untraced[c] for c in counts), untraced)

print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
