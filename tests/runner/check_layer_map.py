#!/usr/bin/env python3
"""Checks the runner's sources against its layer map.

The folders of runner/src are layers, from the bottom: base, text, model, platform,
replaced_calls, output, cli, capture, check, reports, run, recovery, session, and main on top.
A source file may include the headers of its own folder and of the folders below it, and the
public headers (testrun/...); anything else is an include against the map. The public headers
include no header of runner/src. Branches on the
operating system or the processor (#ifdef _WIN32, __linux__, ...) are in platform/ only. The
map drawn in docs/architecture.md lists the same folders in the same order.

usage: check_layer_map.py --root WORKSPACE     the workspace's own sources
       check_layer_map.py --self-test          the checks themselves, on planted trees
"""

import argparse
import os
import re
import sys
import tempfile

# From the bottom.
LAYERS = ["base", "text", "model", "platform", "replaced_calls", "output", "cli", "capture",
          "check", "reports", "run", "recovery", "session", "main"]
PUBLIC_FOLDER = "testrun"
PLATFORM_FOLDER = "platform"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PLATFORM_MACRO = re.compile(
    r"^\s*#\s*(?:if|ifdef|ifndef|elif).*\b(_WIN32|_WIN64|__linux__|__APPLE__|__GLIBC__|"
    r"__unix__|__x86_64__|__i386__|__aarch64__)\b")
# The block of docs/architecture.md that draws the folders, from the top layer down.
DOC_MAP_START = re.compile(r"^\s*runner/src/")
DOC_MAP_FOLDER = re.compile(r"^\s+([a-z_]+)/\s")

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h")


def source_files(folder):
    for directory, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def file_lines(path):
    with open(path, encoding="utf-8") as file:
        return file.read().splitlines()


def source_violations(sources):
    """Includes against the map and platform branches outside platform/, as lines to print."""
    found = []
    present = sorted(entry for entry in os.listdir(sources)
                     if os.path.isdir(os.path.join(sources, entry)))
    for folder in present:
        if folder not in LAYERS:
            found.append(f"{folder}/: a folder that is no layer of the map")
    for path in source_files(sources):
        relative = os.path.relpath(path, sources).replace(os.sep, "/")
        folder = relative.split("/")[0]
        if folder not in LAYERS:
            continue
        level = LAYERS.index(folder)
        for number, line in enumerate(file_lines(path), start=1):
            where = f"{relative}:{number}"
            include = INCLUDE.match(line)
            if include:
                target = include.group(1)
                target_folder = target.split("/")[0] if "/" in target else None
                if target_folder == PUBLIC_FOLDER:
                    continue
                if target_folder not in LAYERS:
                    found.append(f"{where}: includes \"{target}\", which is in no layer")
                elif LAYERS.index(target_folder) > level:
                    found.append(f"{where}: includes \"{target}\": {target_folder}/ is above "
                                 f"{folder}/")
            macro = PLATFORM_MACRO.match(line)
            if macro and folder != PLATFORM_FOLDER:
                found.append(f"{where}: branches on {macro.group(1)} outside platform/")
    return found


def public_violations(public):
    found = []
    for path in source_files(public):
        relative = os.path.relpath(path, public).replace(os.sep, "/")
        for number, line in enumerate(file_lines(path), start=1):
            include = INCLUDE.match(line)
            if include and not include.group(1).startswith(PUBLIC_FOLDER + "/"):
                found.append(f"include/{relative}:{number}: the public header includes "
                             f"\"{include.group(1)}\"")
    return found


def documented_layers(doc_path):
    """The folders of the map in the document, from the bottom."""
    lines = file_lines(doc_path)
    for start, line in enumerate(lines):
        if DOC_MAP_START.match(line) and start > 0 and lines[start - 1].startswith("```"):
            folders = []
            for entry in lines[start + 1:]:
                if entry.startswith("```"):
                    break
                folder = DOC_MAP_FOLDER.match(entry)
                if folder:
                    folders.append(folder.group(1))
            return list(reversed(folders))
    return None


def doc_violations(doc_path):
    documented = documented_layers(doc_path)
    if documented is None:
        return [f"{doc_path}: no block drawing runner/src/"]
    if documented != LAYERS:
        return [f"{doc_path}: the map lists {documented} from the bottom, the check {LAYERS}"]
    return []


def check_workspace(root):
    found = source_violations(os.path.join(root, "runner", "src"))
    found += public_violations(os.path.join(root, "runner", "include"))
    found += doc_violations(os.path.join(root, "docs", "architecture.md"))
    for line in found:
        print(line)
    print(f"layer map: {len(found)} violation(s)")
    return not found


# Planted trees: (what, files as {path: text}, the violations expected, each by its start).
SELF_TEST_CASES = [
    ("an include of the own folder, of one below and of a public header",
     {"reports/a.cpp": '#include "reports/a.hpp"\n#include "text/utf8.hpp"\n'
                       '#include "testrun/check.hpp"\n#include <vector>\n'},
     []),
    ("an upward include",
     {"reports/output.cpp": '\n#include "session/session.hpp"\n'},
     ['reports/output.cpp:2: includes "session/session.hpp": session/ is above reports/']),
    ("an include from the lowest layer into the one above",
     {"base/a.hpp": '#include "text/utf8.hpp"\n'},
     ['base/a.hpp:1: includes "text/utf8.hpp": text/ is above base/']),
    ("an include that names no layer",
     {"run/a.cpp": '#include "loose.hpp"\n#include "elsewhere/b.hpp"\n'},
     ['run/a.cpp:1: includes "loose.hpp", which is in no layer',
      'run/a.cpp:2: includes "elsewhere/b.hpp", which is in no layer']),
    ("a folder outside the map",
     {"extra/a.cpp": '#include "session/session.hpp"\n'},
     ["extra/: a folder that is no layer of the map"]),
    ("platform branches outside and inside platform/",
     {"session/a.cpp": "#ifdef _WIN32\n#endif\n#if defined(__linux__) || 1\n#endif\n",
      "platform/b.cpp": "#ifdef _WIN32\n#endif\n"},
     ["session/a.cpp:1: branches on _WIN32 outside platform/",
      "session/a.cpp:3: branches on __linux__ outside platform/"]),
]


def self_test():
    failures = 0
    for what, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as sources:
            for path, text in files.items():
                full = os.path.join(sources, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as file:
                    file.write(text)
            found = source_violations(sources)
        if found != expected:
            failures += 1
            print(f"FAILED {what}:\n  expected {expected}\n  found    {found}")
    with tempfile.TemporaryDirectory() as folder:
        doc = os.path.join(folder, "architecture.md")
        drawn = "\n".join(f"   {layer}/    what it holds" for layer in reversed(LAYERS))
        for what, text, agrees in [
                ("the map drawn from the top", f"```\n runner/src/\n{drawn}\n```\n", True),
                ("two layers swapped",
                 f"```\n runner/src/\n{drawn}\n```\n".replace("cli/", "tmp/").replace(
                     "capture/", "cli/").replace("tmp/", "capture/"), False),
                ("no map", "# Architecture\n", False)]:
            with open(doc, "w", encoding="utf-8") as file:
                file.write(text)
            if (not doc_violations(doc)) != agrees:
                failures += 1
                print(f"FAILED {what}: {doc_violations(doc)}")
    print(f"self-test: {failures} failure(s)")
    return failures == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--self-test", action="store_true")
    arguments = parser.parse_args()
    if arguments.self_test:
        return 0 if self_test() else 1
    return 0 if check_workspace(arguments.root) else 1


if __name__ == "__main__":
    sys.exit(main())
