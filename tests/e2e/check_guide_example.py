#!/usr/bin/env python3
"""Checks that the user guide shows the example program as it is: every file of examples/
appears in the guide as a line naming it in backquotes, followed by a fenced block that holds
the file's text exactly.

usage: check_guide_example.py GUIDE EXAMPLES_DIR SOURCE_ROOT
"""

import os
import re
import sys

FILE_LABEL = re.compile(r"^`(examples/[^`]+)`")


def shown_files(guide_lines):
    """The blocks of the guide by the file named on the line before each."""
    shown = {}
    for index, line in enumerate(guide_lines):
        label = FILE_LABEL.match(line)
        if not label or index + 2 >= len(guide_lines):
            continue
        start = index + 1
        while start < len(guide_lines) and not guide_lines[start].strip():
            start += 1
        if start >= len(guide_lines) or not guide_lines[start].startswith("```"):
            continue
        end = guide_lines.index("```", start + 1)
        shown[label.group(1)] = "\n".join(guide_lines[start + 1:end]) + "\n"
    return shown


def main():
    guide, examples, root = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(guide, encoding="utf-8") as text:
        shown = shown_files(text.read().split("\n"))
    problems = []
    for folder, _, files in os.walk(examples):
        for name in files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8") as source:
                text = source.read()
            if relative not in shown:
                problems.append(f"{relative} is not shown in the guide")
            elif shown.pop(relative) != text:
                problems.append(f"the guide shows {relative} other than it is")
    problems.extend(f"the guide shows {relative}, which does not exist" for relative in shown)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
