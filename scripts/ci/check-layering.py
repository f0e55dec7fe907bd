#!/usr/bin/env python3
"""Fails when an #include crosses the folder layering of ARCHITECTURE.md.

Layers, lowest first: config <- intake <- index <- indexer / search / server. A folder
includes its own headers and those of the layers below it, never of a layer above it nor
of a sibling on its own layer. common/qt/ holds what the two Qt programs share: it sits
above index and only indexer/qt/ and search/qt/ (and their tests) include it. Only folders
named qt/ (and their tests) include Qt headers. Tests under tests/FOLDER/ follow FOLDER's
rules; tests/support, tests/fuzz and bench may include any layer, but Qt only from a qt/
folder.

Usage: scripts/ci/check-layering.py   (from anywhere; checks the files git knows)
"""
import pathlib
import re
import subprocess
import sys

LEVEL = {"config": 0, "intake": 1, "index": 2, "common": 3, "indexer": 4, "search": 4, "server": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Qt|^Q[A-Z]")


def layer_of(path):
    """The layer whose rules a file follows (None: any layer), and whether it is a qt/ folder."""
    parts = path.parts
    in_qt = "qt" in parts[:-1]
    if parts[0] == "tests" and len(parts) > 2:
        parts = parts[1:]
    return (parts[0] if parts[0] in LEVEL and len(parts) > 1 else None), in_qt


def problems(root):
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h", "*.c"], cwd=root, check=True,
                           capture_output=True, text=True).stdout.split()
    for name in files:
        path = pathlib.PurePosixPath(name)
        layer, in_qt = layer_of(path)
        text = (root / name).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, header = match.groups()
            where = f"{name}:{number}: {header}"
            if bracket == "<":
                if QT_HEADER.match(header) and not in_qt:
                    yield f"{where}: a Qt header outside a qt/ folder"
                continue
            target = header.split("/")[0]
            if target not in LEVEL or "/" not in header:
                continue
            if target == "common" and not in_qt:
                yield f"{where}: common/qt is for the Qt folders of indexer and search"
            if layer is None or target == layer:
                continue
            if LEVEL[target] >= LEVEL[layer]:
                yield f"{where}: {layer}/ must not include {target}/ (see ARCHITECTURE.md)"


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    found = list(problems(root))
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} includes cross the layering", file=sys.stderr)
        return 1
    print("Includes follow the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
