#!/usr/bin/env python3
"""Writes the hostile inputs that kavrocheck must survive, small or full size.

  hostile_fixtures.py CASE PATH [--full]

Without --full each case is made small enough for a test run; with it, the
size that the benchmark (bench/hostile.sh) measures. CASE is one of:

  jumper     a program that marks all RAM written, then jumps between $0400
             and $FF00 until its cycles run out
  loops-t64  a T64 whose entries all share one counter loop
  loops-zip  a zip of counter-loop programs
  empty-lnx  a gzipped Lynx archive of empty entries
  lnx-zip    a zip of four such archives
  chips-zip  a zip of CRTs of empty CHIP packets
  chips60-zip  a zip of 60 such CRTs, each near 16 MiB
  hits-gz    a gzipped program that is one STA $0318 after another
  zeros-zip  a zip of gzipped programs of zeros
  sleds-t64  a T64 whose entries all share one program that is a NOP sled
             to the end of memory, for static tracing to walk
  sleds-zip  a zip of 16 such T64s
  tiny-zip   a zip of 100,000 programs of five bytes
  small-zip  a zip of 5,000 programs of 1 to 4 KiB
  many-t64   a T64 of 65,535 entries sharing one program of 4 bytes
  empty-c2n  a C2N of 16 MiB of headers of empty programs
  part-zip   a zip holding a 16 MiB Zip-Code part
  parts-nest zips nested seven deep, each holding a 16 MiB Zip-Code part
  names-tgz  a tar.gz of 100,000 programs with 4,000-byte names
  hits-t64   a T64 of entries that share one program of 5,461 hits
  packed-zip a zip of packed programs that unpack to 48 KiB each
  overlap-zip  a zip whose entries overlap: each one's data quotes the
             local headers after it (stored blocks) and ends in one shared
             compressed stretch of zeros
"""
import gzip
import io
import struct
import sys
import tarfile
import zipfile
import zlib

BASIC_SYS_2061 = bytes([0x0B, 0x08, 0x0A, 0x00, 0x9E]) + b"2061" + bytes([0, 0, 0])
# INC $FB / JMP $080D: runs until its budget is spent.
COUNTER_LOOP = BASIC_SYS_2061 + bytes([0xE6, 0xFB, 0x4C, 0x0D, 0x08])


def jumper():
    code = bytes([0x78, 0xA9, 0x34, 0x85, 0x01, 0xA9, 0x00, 0x85, 0xFB, 0xA9, 0x04, 0x85, 0xFC, 0xA0, 0x00,
                  0xB1, 0xFB, 0x91, 0xFB, 0xC8, 0xD0, 0xF9, 0xE6, 0xFC, 0xD0, 0xF5])
    for address, value in ((0x0400, 0xE6), (0x0401, 0x02), (0x0402, 0x4C), (0x0403, 0x00), (0x0404, 0xFF),
                           (0xFF00, 0x4C), (0xFF01, 0x00), (0xFF02, 0x04)):
        code += bytes([0xA9, value, 0x8D, address & 0xFF, address >> 8])
    return b"\x01\x08" + BASIC_SYS_2061 + code + bytes([0x4C, 0x00, 0x04])


def loops_t64(count):
    header = b"C64 tape image file".ljust(32, b"\0") + struct.pack("<HHH", 0x100, count, count) + b"\0\0"
    header += b"HOSTILE".ljust(24, b" ")
    offset = 64 + 32 * count
    entries = b"".join(
        struct.pack("<BBHHHI4s", 1, 0x82, 0x0801, 0x0801 + len(COUNTER_LOOP), 0, offset, b"\0" * 4)
        + (b"L%05d" % i).ljust(16, b" ") for i in range(count))
    return header + entries + COUNTER_LOOP


def sleds_t64(count):
    """Each entry is a program from $0801 to $FFFF: a SYS line, then NOPs
    that the run cannot finish in its cycles and static tracing must walk."""
    program = BASIC_SYS_2061 + bytes([0xEA] * (0x10000 - 0x0801 - len(BASIC_SYS_2061)))
    header = b"C64 tape image file".ljust(32, b"\0") + struct.pack("<HHH", 0x100, count, count) + b"\0\0"
    header += b"HOSTILE".ljust(24, b" ")
    offset = 64 + 32 * count
    entries = b"".join(
        struct.pack("<BBHHHI4s", 1, 0x82, 0x0801, 0xFFFF, 0, offset, b"\0" * 4)
        + (b"S%05d" % i).ljust(16, b" ") for i in range(count))
    return header + entries + program


def tiny_zip(count):
    return zipped(("t%06d.prg" % i, b"\x01\x08\x20\xd5\xff") for i in range(count))


def small_zip(count):
    # Bytes that deflate poorly, so that each entry is read in full.
    return zipped(("s%05d.prg" % i, b"\x01\x08" + bytes((i * 7 + j * 13) % 251 for j in range(1024 + (i % 4) * 1024)))
                  for i in range(count))


def shared_t64(count, program):
    header = b"C64 tape image file".ljust(32, b"\0") + struct.pack("<HHH", 0x100, count, count) + b"\0\0"
    header += b"HOSTILE".ljust(24, b" ")
    offset = 64 + 32 * count
    end = min(0xFFFF, 0x0801 + len(program))
    entries = b"".join(
        struct.pack("<BBHHHI4s", 1, 0x82, 0x0801, end, 0, offset, b"\0" * 4) + (b"E%05d" % i).ljust(16, b" ")
        for i in range(count))
    return header + entries + program


def empty_c2n(size):
    block = bytes([1, 0x01, 0x08, 0x01, 0x08]) + b"EMPTY".ljust(16, b" ")
    block = block.ljust(192, b" ")
    return block * (size // 192)


def part_zip(size):
    # A first part of a Zip-Code set: load address $03FE, then track and
    # sector headers of nothing; only its size matters here.
    return zipped([("1!game", b"\xfe\x03" + bytes(size - 2))])


def parts_nest(size, depth):
    """Each level holds a first Zip-Code part, kept to the level's end, and
    the next level: every level's part is held at once."""
    inner = zipped([("1!game", b"\xfe\x03" + bytes(size - 2))])
    for level in range(depth - 1):
        inner = zipped([("1!game%d" % level, b"\xfe\x03" + bytes(size - 2)), ("inner%d.zip" % level, inner)])
    return inner


def names_tgz(count, length):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.PAX_FORMAT) as archive:
        program = b"\x01\x08\x20\xd5\xff"
        for i in range(count):
            info = tarfile.TarInfo(("%06d" % i) + "n" * (length - 10) + ".prg")
            info.size = len(program)
            archive.addfile(info, io.BytesIO(program))
    return out.getvalue()


def zipped(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as archive:
        for name, data in members:
            archive.writestr(name, data)
    return out.getvalue()


def loops_zip(count):
    return zipped(("loop%04d.prg" % i, b"\x01\x08" + COUNTER_LOOP) for i in range(count))


def empty_lynx(count):
    # Each entry: an empty name, 0 blocks, type P, 1 (no bytes in no block).
    stub = bytes([0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x99, 0x22]) + b"USE LYNX" + bytes([0x22, 0, 0, 0])
    directory = b"\r 1  *LYNX XVIII\r %d \r" % count + b"\r0\rP\r1\r" * count
    return gzip.compress(stub + directory, 9)


def chips_zip(crts, chips):
    header = b"C64 CARTRIDGE   " + struct.pack(">IHHBB", 0x40, 0x0100, 0, 0, 0) + bytes(6) + b"HOSTILE".ljust(32, b"\0")
    packet = b"CHIP" + struct.pack(">IHHHH", 16, 0, 0, 0x8000, 0)
    crt = header + packet * chips
    return zipped(("chips%d.crt" % i, crt) for i in range(crts))


def hits_gz(size):
    return gzip.compress(b"\x01\x08" + b"\x8d\x18\x03" * (size // 3), 9)


def zeros_zip(count, size):
    inner = gzip.compress(bytes(size), 9)
    return zipped(("zeros%04d.prg.gz" % i, inner) for i in range(count))


def overlap_zip(count, size):
    plain = bytes(size)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = packer.compress(plain) + packer.flush()
    names = [b"o%03d.prg" % i for i in range(count)]

    def local_header(name, crc, packed, unpacked):
        return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, packed, unpacked, len(name), 0) + name

    # Entry i unpacks to the local headers after it, then the zeros: built
    # from the last entry back, since each header holds the CRC of what
    # follows it.
    headers = [b""] * count
    quoted = b""
    for i in range(count - 1, -1, -1):
        packed = sum(5 + len(h) for h in headers[i + 1:]) + len(kernel)
        headers[i] = local_header(names[i], zlib.crc32(plain, zlib.crc32(quoted)), packed, len(quoted) + size)
        quoted = headers[i] + quoted
    body, offsets = b"", []
    for i, header in enumerate(headers):
        offsets.append(len(body))
        if i > 0:  # a stored block of the entry before quotes this header
            body += bytes([0]) + struct.pack("<HH", len(header), len(header) ^ 0xFFFF)
        body += header
    body += kernel
    central = b""
    for i, header in enumerate(headers):
        crc, packed, unpacked = struct.unpack("<III", header[14:26])
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, packed, unpacked,
                               len(names[i]), 0, 0, 0, 0, 0, offsets[i]) + names[i]
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(body), 0)
    return body + central + end


GCR = [0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17, 0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15]


def syncs_g64(track_bytes):
    """A G64 whose every half-track slot is a track of the longest kind,
    nothing but syncs each followed by a header that checks out: a sync
    every 90 bits, and each one a block to decode."""
    header = [0x08, 0, 0, 18, 0x41, 0x41, 0x0F, 0x0F]
    header[1] = header[2] ^ header[3] ^ header[4] ^ header[5]
    unit = "1" * 10 + "".join(format(GCR[b >> 4], "05b") + format(GCR[b & 15], "05b") for b in header)
    bits = (unit * (track_bytes * 8 // len(unit) + 1))[:track_bytes * 8]
    track = int(bits, 2).to_bytes(track_bytes, "big")
    slots = 84
    head = b"GCR-1541" + bytes([0, slots]) + track_bytes.to_bytes(2, "little")
    start = len(head) + slots * 8
    offsets = b"".join((start + i * (track_bytes + 2)).to_bytes(4, "little") for i in range(slots))
    body = b"".join(track_bytes.to_bytes(2, "little") + track for _ in range(slots))
    return head + offsets + bytes(4 * slots) + body


def leaders_tap(size):
    """A TAP of endless leaders, each followed by the start of a block that
    goes nowhere: a leader to find and a block to try every 60 pulses."""
    unit = bytes([0x30] * 41) + bytes([0x56, 0x42]) + bytes([0x30, 0x42] * 4) + bytes([0x99])
    data = (unit * (size // len(unit)))
    return b"C64-TAPE-RAW" + bytes([1, 0, 0, 0]) + len(data).to_bytes(4, "little") + data


def main():
    case, path = sys.argv[1], sys.argv[2]
    full = "--full" in sys.argv[3:]
    makers = {
        "jumper": jumper,
        "loops-t64": lambda: loops_t64(65535 if full else 2000),
        "sleds-t64": lambda: sleds_t64(65535 if full else 4000),
        "sleds-zip": lambda: zipped(("sleds%d.t64" % i, sleds_t64(65535 if full else 4000)) for i in range(16)),
        "chips60-zip": lambda: chips_zip(60, 987_000 if full else 100_000),
        "tiny-zip": lambda: tiny_zip(100_000 if full else 10_000),
        "small-zip": lambda: small_zip(5000 if full else 500),
        "many-t64": lambda: shared_t64(65535 if full else 4000, b"\x20\xd5\xff\x00"),
        "empty-c2n": lambda: empty_c2n((16 << 20) if full else (1 << 20)),
        "part-zip": lambda: part_zip((16 << 20) if full else (1 << 20)),
        "parts-nest": lambda: parts_nest((16 << 20) - 64 if full else (1 << 20), 7),
        "names-tgz": lambda: names_tgz(100_000 if full else 5000, 4000),
        "hits-t64": lambda: shared_t64(65535 if full else 2000, b"\x8d\x18\x03" * 5461),
        "loops-zip": lambda: loops_zip(1000 if full else 100),
        "empty-lnx": lambda: empty_lynx(2_300_000 if full else 200_000),  # the most that fits 16 MiB
        "lnx-zip": lambda: zipped(("empty%d.lnx.gz" % i, empty_lynx(2_300_000 if full else 200_000)) for i in range(4)),
        "chips-zip": lambda: chips_zip(8, 1_000_000 if full else 150_000),
        "hits-gz": lambda: hits_gz((64 << 20) if full else (16 << 20)),
        "overlap-zip": lambda: overlap_zip(40, (64 << 20) if full else (16 << 20)),
        "zeros-zip": lambda: zeros_zip(1000 if full else 24, (255 << 20) if full else (96 << 20)),
        "syncs-g64": lambda: syncs_g64(65535 if full else 16384),
        "leaders-tap": lambda: leaders_tap((16 << 20) - 64 if full else (4 << 20)),
    }
    with open(path, "wb") as out:
        out.write(makers[case]())


if __name__ == "__main__":
    main()
