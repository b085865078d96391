#!/usr/bin/env python3
"""Checks one sharded test target from Bazel's own outputs.

Bazel's summary must give the target the expected status; every shard's test.log shows the
cases that shard ran, and together the shards must run the cases of an unsharded run of the
same program, each exactly once; every shard's test.xml must be the runner's own JUnit
document (not the one Bazel writes for programs that leave none), and together they must hold
every case of the run exactly once, the ignored ones included (as skipped elements, so that
merged shards count what each tests attribute says).

Usage: check_testlogs.py --testlogs DIR --target NAME --shards N --bazel-output FILE
                         --expect PASSED|FAILED -- PROGRAM [ARGS...]
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from fleet import RESULT_LINE  # noqa: E402
from run_case import check_junit_document  # noqa: E402

RUNNER_DOCUMENT_START = ('<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite '
                         'name="test" package="test"')


def parse_arguments():
    words = sys.argv[1:]
    mark = words.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--testlogs", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--shards", type=int, required=True)
    parser.add_argument("--bazel-output", required=True)
    parser.add_argument("--expect", choices=["PASSED", "FAILED"], required=True)
    options = parser.parse_args(words[:mark])
    options.command = words[mark + 1:]
    return options


def main():
    options = parse_arguments()
    problems = []
    with open(options.bazel_output, encoding="utf-8", errors="replace") as output:
        summary = re.search(rf"^//:{re.escape(options.target)}\s+(\w+)", output.read(),
                            re.MULTILINE)
    if not summary or summary.group(1) != options.expect:
        problems.append(f"Bazel reports {summary.group(1) if summary else 'nothing'}, "
                        f"expected {options.expect}")

    whole = subprocess.run(options.command, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, check=False)
    expected = sorted(name for name, _ in RESULT_LINE.findall(whole.stdout))
    if not expected:
        problems.append(f"the unsharded run shows no case:\n{whole.stdout}{whole.stderr}")

    ran, in_junit = [], []
    for shard in range(1, options.shards + 1):
        folder = os.path.join(options.testlogs, options.target,
                              f"shard_{shard}_of_{options.shards}")
        label = f"{options.target} shard {shard}"
        try:
            with open(os.path.join(folder, "test.log"), encoding="utf-8",
                      errors="replace") as log:
                ran += [name for name, _ in RESULT_LINE.findall(log.read())]
            with open(os.path.join(folder, "test.xml"), "rb") as document:
                content = document.read()
        except OSError as error:
            problems.append(f"{label}: {error}")
            continue
        if not content.startswith(RUNNER_DOCUMENT_START.encode("utf-8")):
            problems.append(f"{label}: test.xml is not the runner's document: {content[:200]!r}")
            continue
        found = []
        check_junit_document(content, found)
        problems += [f"{label}: {problem}" for problem in found]
        root = ElementTree.fromstring(content)
        in_junit += [case.get("name") for case in root.iter("testcase")]

    twice = sorted(n for n, count in collections.Counter(ran).items() if count > 1)
    if twice:
        problems.append(f"run in more than one shard: {twice}")
    if sorted(ran) != expected:
        problems.append(f"the shards ran {sorted(ran)}, the unsharded run {expected}")
    if sorted(in_junit) != expected:
        problems.append(f"the test.xml files hold {sorted(in_junit)}, expected {expected}")
    if problems:
        print("\n".join(f"{options.target}: {problem}" for problem in problems))
        return 1
    print(f"{options.target}: {options.expect}, {len(ran)} cases over {options.shards} "
          f"shards, each once, in the runner's test.xml files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
