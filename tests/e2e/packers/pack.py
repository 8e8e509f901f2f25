#!/usr/bin/env python3
"""Packs a C64 program into a self-extracting one, as crunchers do.

  pack.py rle|lz jmp|rts|run IN.prg OUT.prg

IN must load at $0801 and start with a BASIC SYS line; OUT loads at $0801,
starts with "10 SYS2061" and, run, unpacks IN to $0801 and starts it: by a
JMP to IN's SYS target, an RTS to it, or BASIC's RUN. The decrunchers are
6502 assembly (stub.a, rle.a, lz.a beside this file), assembled with acme.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HANDOVERS = {"jmp": 0, "rts": 1, "run": 2}
DECRUNCHER_RUN = {"rle": 0x0092, "lz": 0x0100}
LZ_LONGEST = 0x7F + 3
LZ_WINDOW = 0xFFFF
LZ_CHAIN = 256  # candidates tried per position


def sys_target(body):
    """The SYS address of the first BASIC line (body loads at $0801)."""
    m = re.match(rb"\x9e *([0-9]+)", body[4:])
    if not m:
        sys.exit("pack.py: the program has no SYS line")
    return int(m.group(1))


def rle(body):
    escape = min(range(256), key=body.count)
    out = bytearray()
    i = 0
    while i < len(body):
        value = body[i]
        n = 1
        while i + n < len(body) and body[i + n] == value and n < 255:
            n += 1
        if n >= 4 or value == escape:
            out += bytes([escape, n, value])
        else:
            out += bytes([value]) * n
        i += n
    out += bytes([escape, 0])
    return bytes(out), escape


def lz(body):
    out = bytearray()
    literals = bytearray()
    chains = {}

    def flush():
        for k in range(0, len(literals), 0x7F):
            piece = literals[k:k + 0x7F]
            out.append(len(piece))
            out.extend(piece)
        literals.clear()

    def remember(at):
        if at + 3 <= len(body):
            chains.setdefault(body[at:at + 3], []).append(at)

    i = 0
    while i < len(body):
        best_length = best_offset = 0
        for start in reversed(chains.get(body[i:i + 3], [])[-LZ_CHAIN:]):
            if i - start > LZ_WINDOW:
                break
            length = 0
            while length < LZ_LONGEST and i + length < len(body) and body[start + length] == body[i + length]:
                length += 1
            if length > best_length:
                best_length, best_offset = length, i - start
        if best_length >= 3:
            flush()
            out += bytes([0x80 | (best_length - 3), best_offset & 0xFF, best_offset >> 8])
            for k in range(best_length):
                remember(i + k)
            i += best_length
        else:
            literals.append(body[i])
            remember(i)
            i += 1
    flush()
    out.append(0)
    return bytes(out)


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in DECRUNCHER_RUN or sys.argv[2] not in HANDOVERS:
        sys.exit(__doc__)
    method, handover, source, target = sys.argv[1:]
    with open(source, "rb") as f:
        program = f.read()
    if program[:2] != b"\x01\x08":
        sys.exit("pack.py: the program does not load at $0801")
    body = program[2:]
    symbols = {
        "DECRUNCHER_RUN": DECRUNCHER_RUN[method],
        "OUT_END": 0x0801 + len(body),
        "HANDOVER": HANDOVERS[handover],
        "TARGET": sys_target(body),
    }
    if method == "rle":
        packed, symbols["ESCAPE"] = rle(body)
    else:
        packed = lz(body)
    symbols["PACKED_LEN"] = len(packed)
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "packed.bin")
        with open(data, "wb") as f:
            f.write(packed)
        wrapper = os.path.join(work, "packed.a")
        with open(wrapper, "w") as f:
            for name, value in symbols.items():
                f.write(f"{name} = {value}\n")
            f.write(f'!source "{HERE}/stub.a"\n')
            f.write("decruncher_load\n")
            f.write(f'!pseudopc DECRUNCHER_RUN {{\n!source "{HERE}/{method}.a"\n}}\n')
            f.write("decruncher_end\n")
            f.write(f'packed_data\n!binary "{data}"\npacked_end\n')
        subprocess.run(["acme", "-f", "cbm", "-o", os.path.abspath(target), wrapper], check=True)


if __name__ == "__main__":
    main()
