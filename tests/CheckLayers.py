#!/usr/bin/env python3
"""Checks that every #include in src/ and web/ runs down the layers.

  CheckLayers.py SOURCE_DIR

From the bottom: the scan core (src/checker), the emulator, unpacking, code
maps (src/trace), the operating system (src/os), the engine; on top the programs: kavroscan
(src/driver), kavrocheck (src/kavrocheck) and the web page (web/). A folder
may include its own headers and those listed for it below, nothing else;
of the OS layer the engine and the page see only its input interface.
Prints each include that breaks the rule and fails if there is one.
"""
import pathlib
import re
import sys

ALLOWED = {
    "checker": ["checker/"],
    "emulator": ["emulator/"],
    "unpack": ["unpack/", "emulator/", "checker/"],
    "trace": ["trace/", "emulator/", "unpack/"],
    "os": ["os/"],
    "engine": ["engine/", "trace/", "unpack/", "checker/", "os/Input.h"],
    "driver": ["driver/", "checker/", "os/"],
    "kavrocheck": ["kavrocheck/", "engine/", "trace/", "unpack/", "checker/", "os/"],
    "web": ["engine/", "checker/", "os/Input.h"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(path, top):
    parts = path.relative_to(top).parts
    return parts[1] if parts[0] == "src" else parts[0]


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    broken = 0
    files = sorted(p for d in ("src", "web") for p in (top / d).rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        layer = layer_of(path, top)
        if layer not in ALLOWED:
            print(f"{path.relative_to(top)}: in no layer")
            broken += 1
            continue
        for included in INCLUDE.findall(path.read_text()):
            if not any(included == a or (a.endswith("/") and included.startswith(a)) for a in ALLOWED[layer]):
                print(f"{path.relative_to(top)}: {layer} includes {included}")
                broken += 1
    print(f"{len(files)} files, {broken} includes against the layers")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
