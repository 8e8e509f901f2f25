#!/usr/bin/env python3
"""Checks that every #include runs down the layers.

  tests/CheckLayers.py [SOURCE_DIR]      (default: the repository this file is in)

LAYERS lists the layers from the bottom up; each may include its own
headers and those of the layers it names, nothing else. Of the OS layer the
engine and the page see only its input interface (os/Input.h). The tests,
fuzz targets and benchmarks stand on top: they may include any layer and
the tests' own helpers. Both #include "..." and #include <...> are read: a
<...> include that names a project folder is a project include all the
same. Every project include names its folder from src/ (or tests/), and
the file it names must be there. The libraries that only one layer wraps
(libarchive, the Windows API) are included there and in the tests alone.
Prints each include that breaks a rule and fails if there is one.
"""
import pathlib
import re
import sys

# (layer, folder, the layers and headers it may include), from the bottom.
LAYERS = [
    ("scan core", "src/checker", []),
    ("emulator", "src/emulator", []),
    ("unpacking", "src/unpack", ["emulator", "scan core"]),
    ("code maps", "src/trace", ["emulator", "unpacking"]),
    ("OS", "src/os", []),
    ("report model", "src/engine/model", ["scan core", "code maps"]),
    ("containers", "src/engine/containers", ["report model", "scan core"]),
    ("archives", "src/engine/archives", ["containers", "report model", "os/Input.h"]),
    ("check", "src/engine/check",
     ["archives", "containers", "report model", "code maps", "unpacking", "scan core", "os/Input.h"]),
    ("report writers", "src/engine/reports", ["check", "containers", "report model", "scan core"]),
    ("kavroscan", "src/driver", ["scan core", "OS"]),
    ("kavrocheck", "src/kavrocheck",
     ["report writers", "check", "archives", "containers", "report model", "code maps", "unpacking", "scan core",
      "OS"]),
    ("page", "web",
     ["report writers", "check", "archives", "containers", "report model", "scan core", "os/Input.h"]),
]
# On top of every layer, with the tests' helpers (tests/support, tests/kavrocheck/Builders.h ...).
ON_TOP = ["tests", "fuzz", "bench"]

# Libraries that one layer wraps: the folders that may include their headers.
WRAPPED = {
    "archive.h": ["src/engine/archives", "tests"],
    "archive_entry.h": ["src/engine/archives", "tests"],
    "windows.h": ["src/os/windows"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]', re.M)
SOURCE_SUFFIXES = (".h", ".cpp")


def layer_of(path, top):
    """The layer a file is in: the deepest folder of LAYERS that holds it."""
    relative = path.relative_to(top).as_posix()
    found = None
    for name, folder, _ in LAYERS:
        if relative.startswith(folder + "/") and (found is None or len(folder) > len(found[1])):
            found = (name, folder)
    return found


def allowed_prefixes(name):
    """What a layer may include, as paths relative to src/."""
    by_name = {layer: folder for layer, folder, _ in LAYERS}
    uses = next(u for layer, _, u in LAYERS if layer == name)
    prefixes = [by_name[name][len("src/"):] + "/" if by_name[name].startswith("src/") else None]
    for used in uses:
        prefixes.append(by_name[used][len("src/"):] + "/" if used in by_name else used)
    return [p for p in prefixes if p]


def project_folders(top):
    return {p.name for p in (top / "src").iterdir() if p.is_dir()}


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    top = top.resolve()
    folders = project_folders(top)
    broken = 0

    def fail(path, message):
        nonlocal broken
        print(f"{path.relative_to(top)}: {message}")
        broken += 1

    roots = ["src", "web"] + ON_TOP
    files = sorted(p for d in roots for p in (top / d).rglob("*")
                   if p.suffix in SOURCE_SUFFIXES and "node_modules" not in p.parts and "corpus" not in p.parts)
    for path in files:
        relative = path.relative_to(top).as_posix()
        on_top = relative.split("/")[0] in ON_TOP
        layer = None if on_top else layer_of(path, top)
        if not on_top and layer is None:
            fail(path, "in no layer")
            continue
        for bracket, included in INCLUDE.findall(path.read_text()):
            first = included.split("/")[0]
            for library, where in WRAPPED.items():
                if included == library and not any(relative.startswith(w + "/") for w in where):
                    fail(path, f"includes {included}, which only {', '.join(where)} may")
            project = bracket == '"' or (first in folders and "/" in included)
            if not project:
                continue
            in_src = (top / "src" / included).is_file()
            in_tests = on_top and (top / "tests" / included).is_file()
            if not in_src and not in_tests:
                fail(path, f"includes {included}, which is not a file under src/" + (" or tests/" if on_top else ""))
                continue
            if on_top:
                continue
            if not any(included == a or (a.endswith("/") and included.startswith(a))
                       for a in allowed_prefixes(layer[0])):
                fail(path, f"{layer[0]} includes {included}")
    print(f"{len(files)} files, {broken} includes against the layers")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
