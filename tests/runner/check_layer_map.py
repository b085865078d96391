#!/usr/bin/env python3
"""Checks the runner's sources against its layer map.

The folders of runner/src are layers, from the bottom: base, text, model, platform,
replaced_calls, output, cli, capture, check, reports, run, recovery, session, and main on top.
A source file may include the headers of its own folder and of the folders below it, and the
public headers (testrun/...); anything else is an include against the map. The public headers
include no header of runner/src. Branches on the
operating system or the processor (#ifdef _WIN32, __linux__, ...) are in platform/ only. The
map drawn in docs/architecture.md lists the same folders in the same order.

Inside a folder, the units (foo.hpp with foo.cpp, foo_posix.cpp, foo_windows.cpp) include each
other without a cycle: a unit that reaches itself through the includes of its folder cannot be
understood, tested or changed without the others. The bottom floor (base/, text/, model/)
includes no check header: of the public headers only testrun/source_position.hpp and those that
include no check header.

usage: check_layer_map.py --root WORKSPACE     the workspace's own sources
       check_layer_map.py --self-test          the checks themselves, on planted trees
"""

import argparse
import os
import re
import sys
import tempfile

# From the bottom, one folder a line.
LAYERS = [
    "base",
    "text",
    "model",
    "platform",
    "replaced_calls",
    "output",
    "cli",
    "capture",
    "check",
    "reports",
    "run",
    "recovery",
    "session",
    "main",
]
# The records every layer uses. A check header brings the checks' templates and their context
# into every file that includes such a record, and ties the lowest layer to the check/ layer that
# implements them; a folder of these that is absent is not looked for.
BOTTOM_FLOOR = ["base", "text", "model"]
# The public headers that declare the checks; a public header that includes one is one too.
CHECK_HEADERS = ["testrun/check.hpp", "testrun/check_failure.hpp", "testrun/predicates.hpp",
                 "testrun/testrun.hpp", "testrun/expression_check.hpp",
                 "testrun/throws_with.hpp"]
# The sources of a unit for one platform: files_posix.cpp belongs to files.hpp.
PLATFORM_SUFFIXES = ("_posix", "_windows", "_linux", "_apple")
PUBLIC_FOLDER = "testrun"
PLATFORM_FOLDER = "platform"

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
PLATFORM_MACRO = re.compile(
    r"^\s*#\s*(?:if|ifdef|ifndef|elif).*\b(_WIN32|_WIN64|__linux__|__APPLE__|__GLIBC__|"
    r"__unix__|__x86_64__|__i386__|__aarch64__)\b")
# The block of docs/architecture.md that draws the folders, from the top layer down.
DOC_MAP_START = re.compile(r"^\s*runner/src/")
DOC_MAP_FOLDER = re.compile(r"^\s+([a-z_]+)/\s")

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h")
HEADER_SUFFIXES = (".hpp", ".h")


def source_files(folder):
    for directory, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def file_lines(path):
    with open(path, encoding="utf-8") as file:
        return file.read().splitlines()


def included_header(line):
    """The header a line includes, when it is one of the runner's: any in quotes, and in angle
    brackets one whose folder is a layer or the public one (not <vector>, <sys/types.h>)."""
    include = INCLUDE.match(line)
    if not include:
        return None
    if include.group(1) is not None:
        return include.group(1)
    header = include.group(2)
    folder = header.split("/")[0]
    return header if folder in LAYERS + BOTTOM_FLOOR + [PUBLIC_FOLDER] else None


def includes_of(path):
    """The runner's headers a file includes: (line number, header) in the order they stand."""
    found = []
    for number, line in enumerate(file_lines(path), start=1):
        header = included_header(line)
        if header is not None:
            found.append((number, header))
    return found


def check_headers(public):
    """The public headers that are check headers, by their include names (testrun/...)."""
    includes = {}
    if public is not None:
        for path in source_files(public):
            relative = os.path.relpath(path, public).replace(os.sep, "/")
            includes[relative] = {header for _, header in includes_of(path)}
    found = set(CHECK_HEADERS)
    grown = True
    while grown:
        grown = False
        for header, included in includes.items():
            if header not in found and included & found:
                found.add(header)
                grown = True
    return found


def unit_of(name, header_names):
    """The unit of a file of a folder, by its path in the folder: its name without the suffix,
    and without a platform's suffix when the folder has the unit's header."""
    stem = os.path.splitext(name)[0]
    for suffix in PLATFORM_SUFFIXES:
        if stem.endswith(suffix) and stem[:-len(suffix)] in header_names:
            return stem[:-len(suffix)]
    return stem


def shortest_path(edges, start, goal, members):
    """The units from start to goal, through members only, by fewest includes."""
    earlier = {start: None}
    frontier = [start]
    while frontier and goal not in earlier:
        following = []
        for unit in frontier:
            for target in sorted(edges.get(unit, {})):
                if target in members and target not in earlier:
                    earlier[target] = unit
                    following.append(target)
        frontier = following
    path = [goal]
    while path[-1] != start:
        path.append(earlier[path[-1]])
    return list(reversed(path))


def reachable(edges, start):
    seen = set()
    frontier = [start]
    while frontier:
        unit = frontier.pop()
        for target in edges.get(unit, {}):
            if target not in seen:
                seen.add(target)
                frontier.append(target)
    return seen


def unit_cycles(folder, includes):
    """Units of one folder that reach themselves through its includes, as lines to print: a
    walk through each group of units that reach each other, and the include of each step.

    includes: {path in the folder: [(line number, header)]}."""
    header_names = {os.path.splitext(name)[0] for name in includes
                    if name.endswith(HEADER_SUFFIXES)}
    # From unit to unit: the first include that makes the step, as "file:line" and the header.
    edges = {}
    for name in sorted(includes):
        unit = unit_of(name, header_names)
        for number, header in includes[name]:
            if not header.startswith(folder + "/"):
                continue
            target = unit_of(header[len(folder) + 1:], header_names)
            if target != unit:
                edges.setdefault(unit, {}).setdefault(
                    target, f"{folder}/{name}:{number} includes \"{header}\"")
    reach = {unit: reachable(edges, unit) for unit in edges}
    found = []
    placed = set()
    for unit in sorted(edges):
        if unit in placed or unit not in reach[unit]:
            continue
        members = sorted(other for other in reach[unit] if unit in reach.get(other, set()))
        placed.update(members)
        walk = [unit]
        for member in members:
            if member not in walk:
                walk += shortest_path(edges, walk[-1], member, members)[1:]
        walk += shortest_path(edges, walk[-1], unit, members)[1:]
        steps = []
        for source, target in zip(walk, walk[1:]):
            if edges[source][target] not in steps:
                steps.append(edges[source][target])
        found.append(f"{folder}/: units in a cycle: {' -> '.join(walk)}\n" +
                     "\n".join(f"    {step}" for step in steps))
    return found


def source_violations(sources, public=None):
    """Includes against the map, unit cycles, check headers in the bottom floor and platform
    branches outside platform/, as lines to print. public: the folder of the public headers."""
    found = []
    checks = check_headers(public)
    folder_includes = {}
    present = sorted(entry for entry in os.listdir(sources)
                     if os.path.isdir(os.path.join(sources, entry)))
    for folder in present:
        if folder not in LAYERS:
            found.append(f"{folder}/: a folder that is no layer of the map")
    for path in source_files(sources):
        relative = os.path.relpath(path, sources).replace(os.sep, "/")
        if "/" not in relative:
            found.append(f"{relative}: a source in no layer's folder")
            continue
        folder = relative.split("/")[0]
        if folder not in LAYERS:
            continue
        level = LAYERS.index(folder)
        folder_includes.setdefault(folder, {})[relative[len(folder) + 1:]] = includes_of(path)
        for number, line in enumerate(file_lines(path), start=1):
            where = f"{relative}:{number}"
            target = included_header(line)
            if target is not None:
                target_folder = target.split("/")[0] if "/" in target else None
                if target_folder == PUBLIC_FOLDER:
                    if folder in BOTTOM_FLOOR and target in checks:
                        found.append(f"{where}: includes the check header \"{target}\" from "
                                     f"the bottom floor")
                    continue
                if target_folder not in LAYERS:
                    found.append(f"{where}: includes \"{target}\", which is in no layer")
                elif LAYERS.index(target_folder) > level:
                    found.append(f"{where}: includes \"{target}\": {target_folder}/ is above "
                                 f"{folder}/")
            macro = PLATFORM_MACRO.match(line)
            if macro and folder != PLATFORM_FOLDER:
                found.append(f"{where}: branches on {macro.group(1)} outside platform/")
    for folder in sorted(folder_includes):
        found += unit_cycles(folder, folder_includes[folder])
    return found


def public_violations(public):
    found = []
    for path in source_files(public):
        relative = os.path.relpath(path, public).replace(os.sep, "/")
        for number, line in enumerate(file_lines(path), start=1):
            header = included_header(line)
            if header is not None and not header.startswith(PUBLIC_FOLDER + "/"):
                found.append(f"include/{relative}:{number}: the public header includes "
                             f"\"{header}\"")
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
    found = source_violations(os.path.join(root, "runner", "src"),
                              os.path.join(root, "runner", "include"))
    found += public_violations(os.path.join(root, "runner", "include"))
    found += doc_violations(os.path.join(root, "docs", "architecture.md"))
    for line in found:
        print(line)
    print(f"layer map: {len(found)} violation(s)")
    return not found


# Planted trees: (what, files as {path: text}, the violations expected). A path is in
# runner/src, or under include/ a public header.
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
    ("includes in angle brackets: upward, a check header at the bottom, a cycle of units",
     {"include/testrun/check.hpp": "",
      "include/testrun/detail/context.hpp": "#include <testrun/check.hpp>\n",
      "reports/output.cpp": "#include <vector>\n#include <session/session.hpp>\n",
      "base/a.hpp": "#include <sys/types.h>\n#include <testrun/detail/context.hpp>\n",
      "run/a.hpp": "#include <run/b.hpp>\n", "run/b.hpp": "#include <run/a.hpp>\n"},
     ['base/a.hpp:2: includes the check header "testrun/detail/context.hpp" from the bottom floor',
      'reports/output.cpp:2: includes "session/session.hpp": session/ is above reports/',
      "run/: units in a cycle: a -> b -> a\n"
      '    run/a.hpp:1 includes "run/b.hpp"\n'
      '    run/b.hpp:1 includes "run/a.hpp"']),
    ("a folder outside the map",
     {"extra/a.cpp": '#include "session/session.hpp"\n'},
     ["extra/: a folder that is no layer of the map"]),
    ("a source beside the layers' folders",
     {"loose.cpp": '#include "session/session.hpp"\n', "run/a.cpp": ""},
     ["loose.cpp: a source in no layer's folder"]),
    ("platform branches outside and inside platform/",
     {"session/a.cpp": "#ifdef _WIN32\n#endif\n#if defined(__linux__) || 1\n#endif\n",
      "platform/b.cpp": "#ifdef _WIN32\n#endif\n"},
     ["session/a.cpp:1: branches on _WIN32 outside platform/",
      "session/a.cpp:3: branches on __linux__ outside platform/"]),
    ("a clean tree: the bottom floor includes the position header, units include each other in "
     "chains, a platform's source belongs to its unit",
     {"include/testrun/source_position.hpp": "",
      "include/testrun/check.hpp": '#include "testrun/source_position.hpp"\n',
      "base/failure.hpp": '#include "testrun/source_position.hpp"\n',
      "text/utf8.cpp": '#include "text/utf8.hpp"\n#include "base/failure.hpp"\n',
      "text/utf8.hpp": "",
      "platform/files.hpp": '#include "platform/handles.hpp"\n',
      "platform/files_posix.cpp": '#include "platform/files.hpp"\n',
      "platform/files_windows.cpp": '#include "platform/files.hpp"\n',
      "platform/handles.hpp": "",
      "platform/handles.cpp": '#include "platform/handles.hpp"\n#include "text/utf8.hpp"\n',
      "run/a.hpp": '#include "run/b.hpp"\n',
      "run/a.cpp": '#include "run/a.hpp"\n#include "testrun/check.hpp"\n',
      "run/b.hpp": '#include "run/c.hpp"\n',
      "run/b.cpp": '#include "run/b.hpp"\n#include "run/c.hpp"\n',
      "run/c.hpp": "",
      "run/main_loop.cpp": '#include "run/a.hpp"\n#include "run/c.hpp"\n'},
     []),
    ("two units whose sources include each other's header",
     {"run/a.hpp": "", "run/a.cpp": '#include "run/a.hpp"\n#include "run/b.hpp"\n',
      "run/b.hpp": "", "run/b.cpp": '#include "run/b.hpp"\n\n#include "run/a.hpp"\n'},
     ["run/: units in a cycle: a -> b -> a\n"
      '    run/a.cpp:2 includes "run/b.hpp"\n'
      '    run/b.cpp:3 includes "run/a.hpp"']),
    ("a cycle closed by a platform's source of a unit, through a third unit",
     {"platform/events.hpp": '#include "platform/streams.hpp"\n',
      "platform/streams.hpp": "",
      "platform/streams_windows.cpp": '#include "platform/delivery.hpp"\n',
      "platform/delivery.hpp": '#include "platform/events.hpp"\n',
      "platform/unrelated.cpp": '#include "platform/events.hpp"\n'},
     ["platform/: units in a cycle: delivery -> events -> streams -> delivery\n"
      '    platform/delivery.hpp:1 includes "platform/events.hpp"\n'
      '    platform/events.hpp:1 includes "platform/streams.hpp"\n'
      '    platform/streams_windows.cpp:1 includes "platform/delivery.hpp"']),
    ("a cycle of three units beside a pair, each named once in a walk through them all",
     {"session/a.hpp": '#include "session/b.hpp"\n#include "session/c.hpp"\n',
      "session/b.hpp": '#include "session/a.hpp"\n',
      "session/c.hpp": '#include "session/a.hpp"\n',
      "session/d.hpp": '#include "session/a.hpp"\n'},
     ["session/: units in a cycle: a -> b -> a -> c -> a\n"
      '    session/a.hpp:1 includes "session/b.hpp"\n'
      '    session/b.hpp:1 includes "session/a.hpp"\n'
      '    session/a.hpp:2 includes "session/c.hpp"\n'
      '    session/c.hpp:1 includes "session/a.hpp"']),
    ("units of the same names in two folders are not one unit",
     {"run/a.hpp": '#include "run/b.hpp"\n', "run/a_posix.cpp": '#include "run/a.hpp"\n',
      "run/b.hpp": '#include "text/a.hpp"\n', "text/a.hpp": '#include "text/b.hpp"\n',
      "text/b.hpp": ""},
     []),
    ("a unit whose name begins with another's is a unit of its own",
     {"run/case.hpp": '#include "run/case_names.hpp"\n', "run/case_names.hpp": "",
      "run/case_names.cpp": '#include "run/case_names.hpp"\n#include "run/case.hpp"\n'},
     ["run/: units in a cycle: case -> case_names -> case\n"
      '    run/case.hpp:1 includes "run/case_names.hpp"\n'
      '    run/case_names.cpp:2 includes "run/case.hpp"']),
    ("check headers included from the bottom floor",
     {"include/testrun/check.hpp": '#include "testrun/source_position.hpp"\n',
      "include/testrun/source_position.hpp": "",
      "include/testrun/table.hpp": '#include "testrun/testrun.hpp"\n',
      "include/testrun/testrun.hpp": '#include "testrun/check.hpp"\n',
      "include/testrun/debug_form.hpp": "",
      "base/a.hpp": '#include "testrun/source_position.hpp"\n#include "testrun/check.hpp"\n'
                    '#include "testrun/debug_form.hpp"\n',
      "text/b.cpp": '#include "testrun/table.hpp"\n#include "testrun/predicates.hpp"\n',
      "run/c.cpp": '#include "testrun/check.hpp"\n'},
     ['base/a.hpp:2: includes the check header "testrun/check.hpp" from the bottom floor',
      'text/b.cpp:1: includes the check header "testrun/table.hpp" from the bottom floor',
      'text/b.cpp:2: includes the check header "testrun/predicates.hpp" from the bottom floor']),
]


def self_test():
    failures = 0
    for what, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            sources = os.path.join(root, "src")
            public = os.path.join(root, "include")
            os.makedirs(sources)
            os.makedirs(public)
            for path, text in files.items():
                full = os.path.join(root, path if path.startswith("include/") else "src/" + path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as file:
                    file.write(text)
            found = source_violations(sources, public)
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
