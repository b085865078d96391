#!/usr/bin/env python3
"""Checks the CTest tests that testrun_discover_tests added for a test program against the
program's own listing: every listed case is one test, named PREFIX + case name, whose command
ends with "--exact -- <name>" and that is disabled exactly when the case is ignored; ctest -R
with the name escaped as a regular expression selects that test alone, and running it runs
that case alone, with the outcome the test expects (WILL_FAIL: the case fails; otherwise it
passes or skips itself as it runs). With --source-root, the failure report of every failing
case names its source by a path relative to that folder.

usage: check_discovery.py --program=PATH --test-dir=DIR [--emulator=WORD]... [--prefix=TEXT]
                          [--source-root=DIR]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

PANICKED_AT = re.compile(r"panicked at (.+?):(\d+):(\d+):")


def listed_cases(emulator, program):
    """(name, ignored) of every case in the program's JSON listing, in listing order."""
    environment = dict(os.environ, TESTRUN_UNSTABLE="1")
    listing = subprocess.run(
        emulator + [program, "-Z", "unstable-options", "--list", "--format", "json"],
        capture_output=True, env=environment, check=True)
    cases = []
    for line in listing.stdout.decode("utf-8").splitlines():
        event = json.loads(line)
        if event.get("event") == "discovered":
            cases.append((event["name"], event["ignore"]))
    return cases


def ctest(test_dir, *arguments):
    return subprocess.run(["ctest", "--test-dir", test_dir, *arguments], capture_output=True)


def as_regex(text):
    """A regular expression for ctest -R that matches exactly the text."""
    return "^" + "".join(
        character if character.isalnum() or ord(character) > 127 else "\\" + character
        for character in text) + "$"


def property_value(test, name):
    for item in test.get("properties", []):
        if item["name"] == name:
            return item["value"]
    return None


def check_run(test_dir, test_name, case_name, will_fail, source_root, problems):
    """Runs the test through ctest -R and checks which case ran and how it ended."""
    run = ctest(test_dir, "-R", as_regex(test_name), "-V")
    output = run.stdout.decode("utf-8", errors="replace")
    if run.returncode != 0 or "tests failed out of 1\n" not in output:
        problems.append(f"ctest -R for {test_name!r} did not run and pass that one test:\n"
                        f"{output}{run.stderr.decode('utf-8', errors='replace')}")
        return
    # A case that skips itself as it runs passes as a test, reported ignored with its reason.
    outcome = "FAILED" if will_fail else "(?:ok|ignored(?:, [^\n]*)?)"
    result_line = re.compile(
        rf"test {re.escape(case_name)}(?: - should panic)? \.\.\. {outcome}\n")
    if not result_line.search(output) or "running 1 test\n" not in output:
        problems.append(f"the run of {test_name!r} did not end the case alone with {outcome}:\n"
                        f"{output}")
    if will_fail and source_root:
        positions = PANICKED_AT.findall(output)
        if not positions:
            problems.append(f"the run of {test_name!r} shows no failure report:\n{output}")
        for path, _, _ in positions:
            native = path.replace("\\", "/")
            if os.path.isabs(native) or not os.path.isfile(os.path.join(source_root, native)):
                problems.append(f"{test_name!r} reports {path}, which is not a path relative "
                                f"to {source_root}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--test-dir", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--prefix", default="")
    parser.add_argument("--source-root")
    options = parser.parse_args()

    cases = listed_cases(options.emulator, options.program)
    shown = ctest(options.test_dir, "--show-only=json-v1")
    tests = [test for test in json.loads(shown.stdout.decode("utf-8"))["tests"]
             if options.program in test.get("command", [])]
    by_name = {}
    for test in tests:
        by_name.setdefault(test["name"], []).append(test)

    problems = []
    if not cases:
        problems.append("the program lists no cases")
    for case_name, ignored in cases:
        test_name = options.prefix + case_name
        found = by_name.pop(test_name, [])
        if len(found) != 1:
            problems.append(f"{len(found)} tests are named {test_name!r}")
            continue
        test = found[0]
        expected_command = options.emulator + [options.program]
        command = test["command"]
        # ctest shows the first word of a command as the file it found on the PATH.
        if command and shutil.which(expected_command[0]) == command[0]:
            expected_command[0] = command[0]
        if command[:len(expected_command)] != expected_command or \
                command[-3:] != ["--exact", "--", case_name]:
            problems.append(f"{test_name!r} runs {command}")
        if bool(property_value(test, "DISABLED")) != ignored:
            problems.append(f"{test_name!r} is {'not ' if ignored else ''}disabled")
        if ignored:
            run = ctest(options.test_dir, "-R", as_regex(test_name))
            if "Not Run (Disabled)" not in run.stdout.decode("utf-8", errors="replace"):
                problems.append(f"ctest does not report {test_name!r} as disabled")
            continue
        check_run(options.test_dir, test_name, case_name,
                  bool(property_value(test, "WILL_FAIL")), options.source_root, problems)
    problems.extend(f"{name!r} is a test of the program but not a listed case"
                    for name in by_name)

    for problem in problems:
        print(problem)
    print(f"{len(cases)} cases checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
