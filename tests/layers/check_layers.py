#!/usr/bin/env python3
"""Checks that no source includes a header of a higher layer.

Each folder of src/ is a layer and may include the headers of the folders it stands on, and its
own. The allow-list below is the layer picture of the engine; a folder missing from it is an error
too, so that a new folder is placed on purpose.

Usage: check_layers.py SRC_DIR      exit 0 when every include points down or sideways within a
                                    folder, 1 with one line per upward include otherwise.
       check_layers.py --self-test  shows that an upward include is caught.
"""
import os
import re
import shutil
import sys
import tempfile

# Folder -> the folders whose headers it may include (its own always).
ALLOWED = {
    "core": set(),
    "payload": {"core"},
    "engine": {"payload", "core"},
    "ui": {"engine", "payload", "core"},
    "install": {"ui", "engine", "payload", "core"},
    "uninstall": {"ui", "engine", "payload", "core"},
    "app": {"install", "uninstall", "ui", "engine", "payload", "core"},
    "builder": {"payload", "core"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)
SOURCE = re.compile(r"\.(h|cpp|in)$")


def violations(src_dir):
    found = []
    for folder in sorted(os.listdir(src_dir)):
        path = os.path.join(src_dir, folder)
        if not os.path.isdir(path):
            continue
        if folder not in ALLOWED:
            found.append(f"{folder}/: a folder that is in no layer")
            continue
        allowed = ALLOWED[folder] | {folder}
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                file_path = os.path.join(root, name)
                with open(file_path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    if target in ALLOWED and target not in allowed:
                        line = text.count("\n", 0, m.start()) + 1
                        rel = os.path.relpath(file_path, src_dir)
                        found.append(f"{rel}:{line}: {folder} includes {target}/, a layer above it")
    return found


def self_test():
    here = os.path.dirname(os.path.abspath(__file__))
    src = os.path.join(here, "..", "..", "src")
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "src")
        shutil.copytree(src, copy, ignore=shutil.ignore_patterns("*.ico", "*.bmp"))
        if violations(copy):
            print("self-test: the tree has upward includes before the test adds one")
            return 1
        with open(os.path.join(copy, "payload", "upward.h"), "w") as f:
            f.write('#pragma once\n#include "engine/exit.h"\n')
        found = violations(copy)
        if found != ["payload/upward.h:2: payload includes engine/, a layer above it"]:
            print("self-test: the upward include was not reported as expected:", found)
            return 1
        os.mkdir(os.path.join(copy, "extras"))
        if sorted(violations(copy)) != sorted(found + ["extras/: a folder that is in no layer"]):
            print("self-test: a folder outside the layers was not reported")
            return 1
    print("self-test: upward include and unplaced folder reported")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = violations(sys.argv[1])
    for line in found:
        print(line)
    if not found:
        print("layers: every include points down")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
