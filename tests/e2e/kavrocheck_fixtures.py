#!/usr/bin/env python3
"""Helpers for kavrocheck's end-to-end test.

  kavrocheck_fixtures.py program OUT LOAD SIZE SEED   dense random program file
  kavrocheck_fixtures.py t64 OUT NAME=PRG...          tape image (wrong end addresses)
  kavrocheck_fixtures.py crt OUT PRG...               cartridge, one ROM packet per program
  kavrocheck_fixtures.py compare REPORT MANIFEST KAVROSCAN
      every program in the JSON Lines report against kavroscan's output for
      the program file the manifest names (lines: file TAB entry TAB path)
"""
import json
import random
import subprocess
import sys

# Listed instructions of every kind, and near misses beside them.
INSTRUCTIONS = [
    (0x20, 0xFFB1), (0x20, 0xFFD5), (0x4C, 0xEE13), (0x20, 0xFFD2), (0x8D, 0x0326), (0x8E, 0x0318),
    (0xEE, 0x0319), (0x8C, 0x0286), (0x85, 0xBA), (0x86, 0xB9), (0xC6, 0xBA), (0xE6, 0xB8), (0x20, 0xF4A5),
]


def program(out, load, size, seed):
    rnd = random.Random(seed)
    body = bytearray(rnd.randrange(256) for _ in range(size))
    i = 0
    while i + 3 <= size:
        opcode, operand = rnd.choice(INSTRUCTIONS)
        body[i] = opcode
        body[i + 1] = operand & 0xFF
        if operand > 0xFF:
            body[i + 2] = operand >> 8
        i += 3 + rnd.randrange(20)
    with open(out, "wb") as f:
        f.write(bytes([load & 0xFF, load >> 8]) + body)


def t64(out, entries):
    files = []
    for entry in entries:
        name, path = entry.split("=", 1)
        with open(path, "rb") as f:
            files.append((name, f.read()))
    header = bytearray(b"C64S tape image file".ljust(32, b"\0"))
    header += bytes([0, 1, len(files), 0, len(files), 0, 0, 0]) + b"KAVROCHECK TEST".ljust(24, b" ")
    directory, data = bytearray(), bytearray()
    offset = 64 + 32 * len(files)
    for name, body in files:
        start = body[0] | (body[1] << 8)
        entry = bytearray(32)
        entry[0], entry[1] = 1, 0x82
        entry[2:4] = start.to_bytes(2, "little")
        entry[4:6] = (0xC3C6).to_bytes(2, "little")  # the wrong end address many writers store
        entry[8:12] = (offset + len(data)).to_bytes(4, "little")
        entry[16:32] = name.encode("ascii").ljust(16, b" ")
        directory += entry
        data += body[2:]
    with open(out, "wb") as f:
        f.write(header + directory + data)


def crt(out, paths):
    header = bytearray(b"C64 CARTRIDGE   ") + (0x40).to_bytes(4, "big") + bytes([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0])
    header += b"KAVROCHECK TEST".ljust(32, b"\0")
    packets = bytearray()
    for bank, path in enumerate(paths):
        with open(path, "rb") as f:
            body = f.read()
        load, rom = body[0] | (body[1] << 8), body[2:]
        packets += b"CHIP" + (16 + len(rom)).to_bytes(4, "big") + (0).to_bytes(2, "big") + bank.to_bytes(2, "big")
        packets += load.to_bytes(2, "big") + len(rom).to_bytes(2, "big") + rom
    with open(out, "wb") as f:
        f.write(header + packets)


def kavroscan_view(kavroscan, path):
    run = subprocess.run([kavroscan, path], capture_output=True, check=True)
    lines = run.stdout.decode("ascii").split("\r\n")
    hits = [line for line in lines if line.startswith("$")]
    counts = [int(line.split(": ")[1]) for line in lines if ": " in line]
    return hits, counts


def kavrocheck_view(obj):
    hits = []
    for hit in obj["hits"]:
        hits.append((hit["offset"], hit["mnemonic"], hit["operand"], hit["name"]))
    counts = [obj[k] for k in ("incompatible_calls", "incompatible_addresses", "compatible_calls",
                               "compatible_addresses", "zero_page")]
    return hits, counts


def parse_kavroscan_hit(line):
    # "$0010  JSR $FFB1   ;LISTEN"
    offset = int(line[1:line.index(" ")], 16)
    mnemonic = line[line.index("  ") + 2:][:3]
    rest = line[line.index(mnemonic) + 5:]
    operand = int(rest[:rest.index(" ")], 16)
    name = line[line.index(";") + 1:]
    return (offset, mnemonic, operand, name)


def compare(report, manifest, kavroscan):
    wanted = {}
    with open(manifest) as f:
        for line in f:
            file, entry, path = line.rstrip("\n").split("\t")
            wanted[(file, entry)] = path
    seen = set()
    failures = 0
    with open(report) as f:
        for line in f:
            obj = json.loads(line)
            key = (obj["file"], "/".join(obj["entry"]))
            if key not in wanted:
                continue
            seen.add(key)
            hits, counts = kavroscan_view(kavroscan, wanted[key])
            expected = ([parse_kavroscan_hit(h) for h in hits], counts)
            got = kavrocheck_view(obj)
            with open(wanted[key], "rb") as p:
                size = len(p.read())
            if got != expected or obj["size"] != size or obj["verdict"] == "error":
                failures += 1
                print("differs: %s %s" % key, file=sys.stderr)
    missing = set(wanted) - seen
    for key in sorted(missing):
        print("not in the report: %s %s" % key, file=sys.stderr)
    print("%d programs compared, %d differ, %d missing" % (len(seen), failures, len(missing)))
    return 1 if failures or missing else 0


def main():
    command = sys.argv[1]
    if command == "program":
        program(sys.argv[2], int(sys.argv[3], 0), int(sys.argv[4]), int(sys.argv[5]))
    elif command == "t64":
        t64(sys.argv[2], sys.argv[3:])
    elif command == "crt":
        crt(sys.argv[2], sys.argv[3:])
    elif command == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))


if __name__ == "__main__":
    main()
