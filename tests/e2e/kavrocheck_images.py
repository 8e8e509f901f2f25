#!/usr/bin/env python3
"""Damaged images of the disk and tape kinds read through a D64 or as
tapes (G64, X64, TAP, Zip-Code, C2N), a table of cases each: what kavrocheck
reports for every program, and that the rest of the file is still checked.
Also a zip of one file of each kind, a zip of a Zip-Code set, and a walk that
reads a Zip-Code set once.

  kavrocheck_images.py KAVROCHECK
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
WRITERS = os.path.join(HERE, "image_writers.py")
failures = passed = 0


def check(ok, what):
    global failures, passed
    print(("ok - " if ok else "not ok - ") + what)
    if ok:
        passed += 1
    else:
        failures += 1


def run(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, capture_output=True)


def rows(kavrocheck, paths, cwd):
    result = run(kavrocheck, "-q", "--format=csv", *paths, cwd=cwd)
    table = list(csv.DictReader(io.StringIO(result.stdout.decode())))
    return result.returncode, {(r["file"], r["entry"]): r for r in table}, result.stderr.decode()


def first_sector(d64, name):
    """The first track and sector of a file of a 35-track D64."""
    def sector(t, s):
        index = sum(21 if x <= 17 else 19 if x <= 24 else 18 if x <= 30 else 17 for x in range(1, t)) + s
        return d64[index * 256:(index + 1) * 256]
    t, s = 18, 1
    while t:
        block = sector(t, s)
        for k in range(8):
            entry = block[k * 32:(k + 1) * 32]
            if entry[2] and entry[5:21].rstrip(b"\xa0").decode("latin-1") == name.upper():
                return entry[3], entry[4]
        t, s = block[0], block[1]
    raise SystemExit("no file " + name)


def main():
    kavrocheck = os.path.realpath(sys.argv[1])
    work = tempfile.mkdtemp()
    try:
        os.chdir(work)
        top = os.path.dirname(os.path.dirname(HERE))
        shutil.copy(os.path.join(top, "samples/demo.prg"), "demo.prg")
        with open("other.prg", "wb") as f:
            f.write(bytes([0x01, 0x08]) + bytes([0x20, 0xD5, 0xFF, 0xEA] * 800))  # JSR LOAD: compatible
        subprocess.run(["cc1541", "-f", "demo", "-w", "demo.prg", "-f", "other", "-w", "other.prg", "disk.d64"],
                       check=True, capture_output=True)
        d64 = open("disk.d64", "rb").read()
        t, s = first_sector(d64, "demo")
        where = "%d/%d" % (t, s)
        writer = lambda *a: subprocess.run([sys.executable, WRITERS, *a], check=True)

        # G64: each damage makes the sector it hits unreadable, and the file
        # that needs it an error row naming it; the other file is checked.
        g64_cases = [
            ("bad data checksum", ["--bad-checksum", where], "sector %s has a bad data checksum" % where),
            ("missing sector", ["--missing", where], "sector %s is missing" % where),
            ("bad header checksum", ["--bad-header", where], "sector %s is missing" % where),
            ("empty track", ["--empty-track", str(t)], "sector %s is missing" % where),
            ("killer track", ["--killer-track", str(t)], "sector %s is missing" % where),
        ]
        for title, damage, error in g64_cases:
            writer("g64", "hurt.g64", "disk.d64", *damage)
            status, table, _ = rows(kavrocheck, ["hurt.g64"], work)
            demo, other = table.get(("hurt.g64", "DEMO")), table.get(("hurt.g64", "OTHER"))
            # A whole track lost may take the other file's sectors too; a
            # sector lost takes only its own file's.
            whole_track = "track" in title
            check(status == 2 and demo and demo["error"] == error and other and
                  (whole_track or other["verdict"] == "compatible"), "G64 %s: %s" % (title, demo and demo["error"]))
        writer("g64", "half.g64", "disk.d64", "--half-track", str(t), "--half-track", "18")
        status, table, _ = rows(kavrocheck, ["half.g64"], work)
        check(status == 1 and table[("half.g64", "DEMO")]["incompatible_calls"] == "3",
              "G64 tracks kept only in their half-track slots stand for their tracks")
        # Every track turned so that its first sync lies mid-track: blocks
        # across the track's end are read round it.
        writer("g64", "turned.g64", "disk.d64", "--rotate", "30003")
        status, table, _ = rows(kavrocheck, ["turned.g64"], work)
        check(status == 1 and table[("turned.g64", "DEMO")]["incompatible_calls"] == "3" and
              table[("turned.g64", "OTHER")]["verdict"] == "compatible", "G64 blocks across a track's end")
        writer("g64", "whole.g64", "disk.d64")
        cut = open("whole.g64", "rb").read()
        open("cut.g64", "wb").write(cut[:len(cut) * 2 // 3])
        status, table, _ = rows(kavrocheck, ["cut.g64"], work)
        check(status == 2 and any("cut short by the end of the file" in r["error"] for r in table.values()),
              "G64 truncated: the tracks cut short are named")

        # X64
        x64_cases = [
            ("wrong signature", ["--signature", "43154165"], "no X64 signature"),
            ("wrong track count", ["--tracks-byte", "40"], "the X64 header says 40 tracks, its data holds 174848 bytes"),
        ]
        for title, options, error in x64_cases:
            writer("x64", "hurt.x64", "disk.d64", *options)
            status, table, _ = rows(kavrocheck, ["hurt.x64"], work)
            check(status == 2 and table.get(("hurt.x64", "")) and table[("hurt.x64", "")]["error"] == error,
                  "X64 %s" % title)
        writer("x64", "whole.x64", "disk.d64")
        open("short.x64", "wb").write(open("whole.x64", "rb").read()[:100000])
        status, table, _ = rows(kavrocheck, ["short.x64"], work)
        check(status == 2 and table[("short.x64", "")]["error"] == "X64 data of 99936 bytes is no 1541 disk",
              "X64 wrong size")

        # TAP
        writer("tap", "good.tap", "--jitter", "0.05", "--drift", "0.08", "--damage", "DEMO", "DEMO=demo.prg",
               "OTHER=other.prg")
        status, table, _ = rows(kavrocheck, ["good.tap"], work)
        check(status == 1 and table[("good.tap", "DEMO")]["incompatible_calls"] == "3" and
              table[("good.tap", "OTHER")]["verdict"] == "compatible",
              "TAP with jitter, drift and a damaged first copy: the second copy is read")
        writer("tap", "both.tap", "--damage-both", "DEMO", "DEMO=demo.prg", "OTHER=other.prg")
        status, table, _ = rows(kavrocheck, ["both.tap"], work)
        check(status == 2 and table[("both.tap", "DEMO")]["error"] == "both copies of its data are damaged" and
              table[("both.tap", "OTHER")]["verdict"] == "compatible", "TAP both copies damaged")
        tape = open("good.tap", "rb").read()
        open("cut.tap", "wb").write(tape[:len(tape) - 100000])  # in the first copy of OTHER's data
        status, table, _ = rows(kavrocheck, ["cut.tap"], work)
        check(status == 2 and table[("cut.tap", "DEMO")]["verdict"] == "incompatible" and
              table[("cut.tap", "OTHER")]["error"] == "both copies of its data are damaged", "TAP truncated")
        for version in ("0", "1"):
            writer("tap", "pauses.tap", "--version", version, "--pause", "DEMO=demo.prg", "OTHER=other.prg")
            status, table, _ = rows(kavrocheck, ["pauses.tap"], work)
            check(status == 1 and len(table) == 2, "TAP version %s with pauses (zero pulses)" % version)
        writer("tap", "turbo.tap", "--turbo", "46", "DEMO=demo.prg")
        status, table, _ = rows(kavrocheck, ["turbo.tap"], work)
        note = table[("turbo.tap", "DEMO")]["note"]
        check(status == 1 and note.endswith("s of tape not in the standard format: a turbo loader?") and
              45 <= int(note.split()[0]) <= 47, "TAP turbo stretch measured: " + note)
        writer("tap", "noise.tap", "--turbo", "20")
        status, table, _ = rows(kavrocheck, ["noise.tap"], work)
        check(status == 2 and table[("noise.tap", "")]["error"].startswith("no program in the standard format"),
              "TAP with no pilot at all")

        # Zip-Code
        os.mkdir("zc")
        subprocess.run(["disk2zip", "disk.d64", "zc/game"], check=True, capture_output=True)
        open("zc/notes.txt", "w").write("not a C64 kind")
        result = run(kavrocheck, "-q", "zc", cwd=work)
        status, table, _ = rows(kavrocheck, ["zc"], work)
        check(status == 1 and set(table) == {("zc/1!game", "DEMO"), ("zc/1!game", "OTHER")} and
              b"; 1 file skipped: 1 not a C64 kind" in result.stdout,
              "Zip-Code: a walk reads the set once, as 1!game, and skips files of unknown kinds")
        os.remove("zc/notes.txt")
        for title, change, error in [
            ("missing sibling", lambda: os.remove("hurt/3!game"), "part 3 (tracks 17-25) is missing"),
            ("sector out of range", lambda: poke("hurt/1!game", 5, 30),
             "part 1 has a record for track 1 sector 30, which is not on the disk"),
            ("truncated", lambda: cut_file("hurt/2!game", 300), "part 2 is cut short"),
        ]:
            shutil.rmtree("hurt", ignore_errors=True)
            shutil.copytree("zc", "hurt")
            change()
            status, table, _ = rows(kavrocheck, ["hurt/1!game"], work)
            set_row = table.get(("hurt/1!game", ""))
            check(status == 2 and set_row and set_row["error"].startswith(error), "Zip-Code %s: %s" % (
                title, set_row and set_row["error"]))

        # C2N
        subprocess.run(["cbmconvert", "-v0", "-C", "tape.c2n", "other.prg", "demo.prg"], check=True, capture_output=True)
        c2n = open("tape.c2n", "rb").read()
        open("cut.c2n", "wb").write(c2n[:-10])
        status, table, _ = rows(kavrocheck, ["cut.c2n"], work)
        check(status == 2 and table[("cut.c2n", "OTHER")]["verdict"] == "compatible" and
              table[("cut.c2n", "DEMO")]["error"] == "cut short by the end of the file: 34 of 44 bytes",
              "C2N cut in its last program")

        # Archives: one file of each kind, and a Zip-Code set.
        with zipfile.ZipFile("kinds.zip", "w") as z:
            for name in ("whole.g64", "whole.x64", "good.tap", "tape.c2n"):
                z.write(name)
            for part in sorted(os.listdir("zc")):
                z.write(os.path.join("zc", part), "set/" + part)
            z.writestr("readme.txt", "not a C64 kind")
        status, table, _ = rows(kavrocheck, ["kinds.zip"], work)
        want = {("kinds.zip", e) for e in ["whole.g64/DEMO", "whole.g64/OTHER", "whole.x64/DEMO", "whole.x64/OTHER",
                                             "good.tap/DEMO", "good.tap/OTHER", "tape.c2n/OTHER", "tape.c2n/DEMO",
                                             "set/1!game/DEMO", "set/1!game/OTHER"]}
        check(status == 1 and set(table) == want, "a zip of each kind and a Zip-Code set: %s" % sorted(table))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failures))
    sys.exit(1 if failures else 0)


def poke(path, at, value):
    data = bytearray(open(path, "rb").read())
    data[at] = value
    open(path, "wb").write(bytes(data))


def cut_file(path, size):
    data = open(path, "rb").read()
    open(path, "wb").write(data[:size])


if __name__ == "__main__":
    main()
