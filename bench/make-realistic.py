#!/usr/bin/env python3
"""A collection of the shape people keep, from a pool of program files.

  bench/make-realistic.py POOL OUT

POOL: program files (*.prg) of bench/make-pool.sh, packed ones named
*.packed.prg or *.twice.prg; nine in ten programs taken are packed. OUT gets, by turns from
the pool: 800 D64s of 8 programs (cc1541), 150 zips of 4 of those D64s,
100 T64s of 6 programs, 2,500 loose programs in folders of 50, and 100
gzipped D64s (.d64.gz); 15,100 programs in all.
"""
import gzip
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import kavrocheck_fixtures  # noqa: E402  the T64 writer of the tests

DISKS, ZIPS, TAPES, LOOSE, GZIPPED = 800, 150, 100, 2500, 100


def main(pool_dir, out):
    # Eight of them fit on a disk; nine in ten chosen are packed.
    pool = sorted(os.path.join(pool_dir, name) for name in os.listdir(pool_dir)
                  if name.endswith(".prg") and os.path.getsize(os.path.join(pool_dir, name)) <= 20000)
    packed = [path for path in pool if path.endswith((".packed.prg", ".twice.prg"))]
    plain = [path for path in pool if path not in packed]
    if not packed or not plain:
        sys.exit("needs packed and plain programs in " + pool_dir)
    turn = 0

    def take(count):
        nonlocal turn
        chosen = []
        for k in range(turn, turn + count):
            chosen.append(plain[k // 10 % len(plain)] if k % 10 == 9 else packed[k % len(packed)])
        turn += count
        return chosen

    def disk(path, index):
        command = ["cc1541", "-q", "-n", "DISK %d" % index]
        for k, program in enumerate(take(8)):
            command += ["-f", "PROGRAM %d" % k, "-w", program]
        subprocess.run(command + [path], check=True, stdout=subprocess.DEVNULL)

    os.makedirs(os.path.join(out, "disks"), exist_ok=True)
    disks = []
    for i in range(DISKS):
        path = os.path.join(out, "disks", "disk%03d.d64" % i)
        disk(path, i)
        disks.append(path)
    os.makedirs(os.path.join(out, "zips"), exist_ok=True)
    for i in range(ZIPS):
        with zipfile.ZipFile(os.path.join(out, "zips", "set%03d.zip" % i), "w", zipfile.ZIP_DEFLATED) as archive:
            for k in range(4):
                source = disks[(4 * i + k) % len(disks)]
                archive.write(source, "set%03d/%s" % (i, os.path.basename(source)))
    os.makedirs(os.path.join(out, "tapes"), exist_ok=True)
    for i in range(TAPES):
        entries = ["PROGRAM %d=%s" % (k, program) for k, program in enumerate(take(6))]
        kavrocheck_fixtures.t64(os.path.join(out, "tapes", "tape%03d.t64" % i), entries)
    for i in range(LOOSE):
        folder = os.path.join(out, "loose", "folder%02d" % (i // 50))
        os.makedirs(folder, exist_ok=True)
        with open(take(1)[0], "rb") as source, open(os.path.join(folder, "program%04d.prg" % i), "wb") as copy:
            copy.write(source.read())
    os.makedirs(os.path.join(out, "gzipped"), exist_ok=True)
    scratch = os.path.join(out, "scratch.d64")
    for i in range(GZIPPED):
        disk(scratch, 1000 + i)
        with open(scratch, "rb") as raw, gzip.open(os.path.join(out, "gzipped", "disk%03d.d64.gz" % i), "wb") as squeezed:
            squeezed.write(raw.read())
    os.remove(scratch)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
