#!/usr/bin/env python3
"""Writers of the disk and tape kinds that no tool at hand writes, from the
formats' descriptions, for kavrocheck's tests.

  image_writers.py x64 OUT D64 [--tracks-byte N] [--signature HEX]
  image_writers.py g64 OUT D64 [damage...]        every sector as the drive writes it, but for
      --bad-checksum T/S  --missing T/S  --bad-header T/S  --empty-track T  --killer-track T
      --only T,T,...  only these tracks stored (a small image, for fuzzing seeds)
      --half-track T  track T stored in the half-track slot after it, its own slot empty
      --rotate N      every track's bits turned by N bits, so that blocks lie across its end
  image_writers.py tap OUT [options] NAME=PRG...  the KERNAL's tape format, as pulses
      --version 0|1   --jitter F (share of each pulse)   --drift F (from -F to +F over the tape)
      --damage NAME   the first copy of NAME's data damaged (its second copy good)
      --damage-both NAME   both copies damaged
      --turbo SECONDS   that much of a pulse stretch of another format at the end
      --pause       long pauses between programs (zero pulses)
"""
import random
import sys

# --- disks -----------------------------------------------------------------


def sectors_on(track):
    return 21 if track <= 17 else 19 if track <= 24 else 18 if track <= 30 else 17


def d64_tracks(size):
    for tracks, sectors in ((35, 683), (40, 768), (42, 802)):
        if size in (sectors * 256, sectors * 257):
            return tracks
    raise SystemExit("not a D64 size: %d" % size)


def sector_of(d64, track, sector):
    index = sum(sectors_on(t) for t in range(1, track)) + sector
    return d64[index * 256:(index + 1) * 256]


def x64(out, d64_path, tracks_byte=None, signature=b"C\x15A\x64"):
    d64 = open(d64_path, "rb").read()
    tracks = d64_tracks(len(d64)) if tracks_byte is None else tracks_byte
    header = bytearray(64)
    header[0:4] = signature
    header[4:6] = b"\x01\x02"  # version 1.2
    header[6] = 0              # a 1541
    header[7] = tracks
    open(out, "wb").write(bytes(header) + d64)


GCR = [0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17, 0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15]


def gcr(data):
    """Bytes as GCR bits, a string of '0' and '1'."""
    return "".join(format(GCR[b >> 4], "05b") + format(GCR[b & 15], "05b") for b in data)


def g64(out, d64_path, damage=()):
    d64 = open(d64_path, "rb").read()
    hurt = {}
    only = None
    for kind, where in damage:
        if kind == "--only":
            only = {int(t) for t in where.split(",")}
            continue
        if kind == "--rotate":
            hurt["--rotate"] = int(where)
            continue
        if kind == "--half-track":
            hurt.setdefault(kind, set()).add((int(where),))
            continue
        hurt.setdefault(kind, set()).add(tuple(int(x) for x in where.split("/")))
    tracks = d64_tracks(len(d64))
    disk_id = sector_of(d64, 18, 0)[0xA2:0xA4]
    slots = 84
    track_bytes = []
    for track in range(1, tracks + 1):
        bits = ""
        if (track,) in hurt.get("--killer-track", ()):
            track_bytes.append(b"\xFF" * 7000)  # all sync
            continue
        if (track,) in hurt.get("--empty-track", ()):
            track_bytes.append(b"\x55" * 7000)  # no sync at all
            continue
        for sector in range(sectors_on(track)):
            if (track, sector) in hurt.get("--missing", ()):
                continue
            header = [0x08, 0, sector, track, disk_id[1], disk_id[0], 0x0F, 0x0F]
            header[1] = header[2] ^ header[3] ^ header[4] ^ header[5]
            if (track, sector) in hurt.get("--bad-header", ()):
                header[1] ^= 0xFF
            data = sector_of(d64, track, sector)
            checksum = 0
            for b in data:
                checksum ^= b
            if (track, sector) in hurt.get("--bad-checksum", ()):
                checksum ^= 0x01
            bits += "1" * 40 + gcr(header) + gcr([0x55] * 9)
            bits += "1" * 40 + gcr(bytes([0x07]) + data + bytes([checksum, 0, 0])) + gcr([0x55] * 8)
        bits += "0101" * ((-len(bits)) % 8 // 4) + "01" * ((-len(bits)) % 4 // 2)
        bits += "0" * ((-len(bits)) % 8)
        turn = hurt.get("--rotate", 0) % len(bits)
        bits = bits[turn:] + bits[:turn]
        track_bytes.append(int(bits, 2).to_bytes(len(bits) // 8, "big"))
    longest = max(len(t) for t in track_bytes)
    header = bytearray(b"GCR-1541") + bytes([0, slots]) + longest.to_bytes(2, "little")
    offsets, speeds, body = [0] * slots, [0] * slots, bytearray()
    start = len(header) + slots * 8
    for i, data in enumerate(track_bytes):
        if only is not None and i + 1 not in only:
            continue
        track = i + 1
        slot = i * 2 + (1 if (track,) in hurt.get("--half-track", ()) else 0)
        offsets[slot] = start + len(body)
        speeds[slot] = 3 if track <= 17 else 2 if track <= 24 else 1 if track <= 30 else 0
        body += len(data).to_bytes(2, "little") + data + (bytes(longest - len(data)) if only is None else b"")
    table = b"".join(o.to_bytes(4, "little") for o in offsets) + b"".join(s.to_bytes(4, "little") for s in speeds)
    open(out, "wb").write(bytes(header) + table + bytes(body))


# --- tapes -----------------------------------------------------------------

SHORT, MEDIUM, LONG = 0x30, 0x42, 0x56  # the ROM loader's pulses, in TAP units of 8 cycles


def tap(out, arguments):
    version, jitter, drift, turbo, pause = 1, 0.0, 0.0, 0.0, False
    damage, damage_both, programs = set(), set(), []
    it = iter(arguments)
    for a in it:
        if a == "--version": version = int(next(it))
        elif a == "--jitter": jitter = float(next(it))
        elif a == "--drift": drift = float(next(it))
        elif a == "--damage": damage.add(next(it))
        elif a == "--damage-both": damage_both.add(next(it))
        elif a == "--turbo": turbo = float(next(it))
        elif a == "--pause": pause = True
        else:
            name, path = a.split("=", 1)
            programs.append((name, open(path, "rb").read()))
    pulses = []  # in TAP units; None: a pause

    def byte(b):
        pulses.extend([LONG, MEDIUM])
        ones = 0
        for i in range(8):
            bit = (b >> i) & 1
            ones += bit
            pulses.extend([MEDIUM, SHORT] if bit else [SHORT, MEDIUM])
        check = 1 ^ (ones & 1)  # the ones, check bit included, are odd
        pulses.extend([MEDIUM, SHORT] if check else [SHORT, MEDIUM])

    def block(data, repeat, broken=False):
        for i in range(9):
            byte((0x00 if repeat else 0x80) | (9 - i))
        checksum = 0
        for b in data:
            checksum ^= b
        for k, b in enumerate(data):
            byte(b ^ 0x01 if broken and k == len(data) // 2 else b)
        byte(checksum)
        pulses.extend([LONG, SHORT])  # end of data

    for name, prg in programs:
        start = prg[0] | prg[1] << 8
        end = start + len(prg) - 2
        header = bytearray(b" " * 192)
        header[0:5] = bytes([3, start & 0xFF, start >> 8, end & 0xFF, end >> 8])
        header[5:5 + len(name)] = name.encode("ascii")
        if pause:
            pulses.append(None)
        pulses.extend([SHORT] * 1500)
        block(header, False)
        pulses.extend([SHORT] * 80)
        block(header, True)
        pulses.extend([SHORT] * 80)
        pulses.extend([SHORT] * 500)
        block(prg[2:], False, name in damage or name in damage_both)
        pulses.extend([SHORT] * 80)
        block(prg[2:], True, name in damage_both)
        pulses.extend([SHORT] * 80)
    rnd = random.Random(7)
    cycles, target = 0, turbo * 985248
    while cycles < target:  # a turbo loader's bits: two pulse lengths of its own
        value = rnd.choice([0x1C, 0x2A])
        pulses.append(value)
        cycles += value * 8
    data = bytearray()
    for k, value in enumerate(pulses):
        if value is None:
            data += b"\x00" if version == 0 else b"\x00" + (2_000_000).to_bytes(3, "little")
            continue
        scale = 1 + drift * (2 * k / max(1, len(pulses)) - 1) + rnd.uniform(-jitter, jitter)
        data.append(max(1, min(255, round(value * scale))))
    open(out, "wb").write(b"C64-TAPE-RAW" + bytes([version, 0, 0, 0]) + len(data).to_bytes(4, "little") + bytes(data))


def main():
    command, out = sys.argv[1], sys.argv[2]
    if command == "x64":
        rest = sys.argv[4:]
        tracks = int(rest[rest.index("--tracks-byte") + 1]) if "--tracks-byte" in rest else None
        signature = bytes.fromhex(rest[rest.index("--signature") + 1]) if "--signature" in rest else b"C\x15A\x64"
        x64(out, sys.argv[3], tracks, signature)
    elif command == "g64":
        rest = sys.argv[4:]
        g64(out, sys.argv[3], list(zip(rest[0::2], rest[1::2])))
    elif command == "tap":
        tap(out, sys.argv[3:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
