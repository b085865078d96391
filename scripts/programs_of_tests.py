#!/usr/bin/env python3
"""Prints the names of the programs of a build folder (Ninja) that the tests ctest selects run:
the build targets a leg that runs a share of the tests needs. Reads ctest's --show-only=json-v1 on
standard input for the names of the selected tests, and takes their commands from the
CTestTestfile.cmake files of the build folder (ctest leaves out the command of a test whose
program is not built yet).

usage: ctest --preset P --show-only=json-v1 | programs_of_tests.py BUILD_FOLDER
"""

import json
import os
import re
import subprocess
import sys

# A test's command runs from its add_test to the next command of the file: an argument may hold
# line breaks.
ADD_TEST = re.compile(r"^add_test\(\[(=*)\[(.*?)\]\1\] (.*?)(?=^\w+\(|\Z)",
                      re.MULTILINE | re.DOTALL)


def main():
    build = os.path.realpath(sys.argv[1])
    selected = {test["name"] for test in json.load(sys.stdin)["tests"]}
    inside = re.compile(re.escape(build) + r"/[^;=\s\"']+")
    names = set()
    for folder, _, files in os.walk(build):
        if "CTestTestfile.cmake" not in files:
            continue
        with open(os.path.join(folder, "CTestTestfile.cmake"), encoding="utf-8") as testfile:
            for test in ADD_TEST.finditer(testfile.read()):
                if test.group(2) in selected:
                    names.update(os.path.basename(path) for path in inside.findall(test.group(3)))
    # Only what the build makes: a test may also name files it writes in the folder.
    listing = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                             capture_output=True, text=True).stdout
    targets = {line.split(":")[0] for line in listing.splitlines() if line.endswith(": phony")}
    names &= targets
    if not names:
        sys.exit("no program of the build folder among the selected tests")
    print("\n".join(sorted(names)))


if __name__ == "__main__":
    main()
