#!/usr/bin/env python3
"""Checks the CTest tests that testrun_discover_tests added for a test program against the
program's own listing: every listed case is one test, named PREFIX + case name, whose command
ends with "--exact -- <name>" and that is disabled exactly when the case is ignored; ctest -R
with the name escaped as a regular expression selects that test alone, and running it runs
that case alone, with the outcome the test expects (WILL_FAIL: the case fails; otherwise it
passes, or skips itself as it runs and CTest shows the test Skipped). Every test's environment
makes a name that selects nothing fail and a skip end with its SKIP_RETURN_CODE, and its
DEF_SOURCE_LINE is the case's source, absolute, and line. The failure report of every failing
case names its source by a path relative to --source-root.

With --xml-output-dir, every test writes its case's JUnit file into that folder, named after
the test. Each --test-list names a TEST_LIST variable; together they hold every test once.
--list-label=VARIABLE=LABEL: the tests that variable names carry the label, which the folder's
CTest files gave them through the variable. --skip-status: the SKIP_RETURN_CODE that the
call's properties gave (default 77).

usage: check_discovery.py --program=PATH --test-dir=DIR --source-root=DIR [--emulator=WORD]...
                          [--prefix=TEXT] [--xml-output-dir=DIR] [--test-list=VARIABLE]...
                          [--list-label=VARIABLE=LABEL] [--skip-status=N]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

PANICKED_AT = re.compile(r"panicked at (.+?):(\d+):(\d+):")
# The skip status testrun_discover_tests gives the runner and CTest unless its call's
# properties give a SKIP_RETURN_CODE.
DEFAULT_SKIP_STATUS = 77
DUMPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "discovered_tests.cmake")


def listed_cases(emulator, program):
    """The "discovered" events of the program's JSON listing, in listing order."""
    environment = dict(os.environ, TESTRUN_UNSTABLE="1")
    listing = subprocess.run(
        emulator + [program, "-Z", "unstable-options", "--list", "--format", "json"],
        capture_output=True, env=environment, check=True)
    cases = []
    for line in listing.stdout.decode("utf-8").splitlines():
        event = json.loads(line)
        if event.get("event") == "discovered":
            cases.append(event)
    return cases


def file_name(test_name):
    """The JUnit file's name for a test: ASCII but letters, digits, ".", "_", "-" as %XX."""
    return "".join(
        character if character.isascii() is False or character.isalnum() or character in "._-"
        else f"%{ord(character):02X}"
        for character in test_name) + ".xml"


def discovered_extras(test_dir, lists):
    """DEF_SOURCE_LINE of each test, and the names each TEST_LIST variable holds."""
    dumped = subprocess.run(
        ["cmake", f"-DTEST_DIR={test_dir}", f"-DTEST_LISTS={';'.join(lists)}", "-P", DUMPER],
        capture_output=True, check=True)
    source_lines, names = {}, {}
    for line in dumped.stderr.decode("utf-8").splitlines():
        if not line.startswith("{"):
            continue
        item = json.loads(line)
        if "test" in item:
            source_lines[item["test"]] = item["DEF_SOURCE_LINE"]
        else:
            names[item["list"]] = item["names"]
    return source_lines, names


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
    # A case that skips itself as it runs is reported ignored with its reason, and CTest shows
    # its test skipped.
    outcome = "FAILED" if will_fail else "(ok|ignored(?:, [^\n]*)?)"
    result_line = re.compile(
        rf"test {re.escape(case_name)}(?: - should panic)? \.\.\. {outcome}\n")
    found = result_line.search(output)
    if not found or "running 1 test\n" not in output:
        problems.append(f"the run of {test_name!r} did not end the case alone with {outcome}:\n"
                        f"{output}")
        return
    skipped = not will_fail and found.group(1).startswith("ignored")
    ctest_word = "***Skipped" if skipped else "   Passed"
    if f"{ctest_word} " not in output:
        problems.append(f"ctest does not show {test_name!r} as {ctest_word.strip(' *')}:\n"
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


def check_junit_file(path, test_name, case_name, problems):
    """The test's run wrote its JUnit file, holding its case alone."""
    try:
        suites = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        problems.append(f"{test_name!r} wrote no JUnit file {path} that reads: {error}")
        return
    # A case in namespaces is named by its last part in the namespaces' class.
    cases = [(case.get("classname"), case.get("name")) for case in suites.iter("testcase")]
    if len(cases) != 1 or case_name not in (cases[0][1], f"{cases[0][0]}::{cases[0][1]}"):
        problems.append(f"the JUnit file of {test_name!r} holds {cases}, not {case_name!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--test-dir", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--prefix", default="")
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--xml-output-dir")
    parser.add_argument("--test-list", action="append", default=[])
    parser.add_argument("--list-label")
    parser.add_argument("--skip-status", type=int, default=DEFAULT_SKIP_STATUS)
    options = parser.parse_args()

    cases = listed_cases(options.emulator, options.program)
    source_lines, listed_names = discovered_extras(options.test_dir, options.test_list)
    # The runner writes into the folder but never makes it: CTest's reading of the tests does.
    if options.xml_output_dir:
        shutil.rmtree(options.xml_output_dir, ignore_errors=True)
    shown = ctest(options.test_dir, "--show-only=json-v1")
    tests = [test for test in json.loads(shown.stdout.decode("utf-8"))["tests"]
             if options.program in test.get("command", [])]
    by_name = {}
    for test in tests:
        by_name.setdefault(test["name"], []).append(test)

    problems = []
    if not cases:
        problems.append("the program lists no cases")
    for case in cases:
        case_name, ignored = case["name"], case["ignore"]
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
        source = os.path.normpath(os.path.join(options.source_root,
                                               case["source_path"].replace("\\", "/")))
        expected_line = f"{source}:{case['start_line']}".replace("\\", "/")
        if source_lines.get(test_name) != expected_line:
            problems.append(f"{test_name!r} has the DEF_SOURCE_LINE "
                            f"{source_lines.get(test_name)!r}, not {expected_line!r}")
        environment = property_value(test, "ENVIRONMENT") or []
        skip_status = property_value(test, "SKIP_RETURN_CODE")
        expected_environment = ["TESTRUN_EMPTY_SELECTION=fail",
                                f"TESTRUN_SKIP_STATUS={skip_status}"]
        junit_file = None
        if options.xml_output_dir:
            junit_file = os.path.join(options.xml_output_dir, file_name(test_name))
            expected_environment.append(f"XML_OUTPUT_FILE={junit_file}")
        if environment[:len(expected_environment)] != expected_environment or \
                skip_status != options.skip_status:
            problems.append(f"{test_name!r} has the environment {environment} and the skip "
                            f"status {skip_status}, not {options.skip_status}")
        if ignored:
            run = ctest(options.test_dir, "-R", as_regex(test_name))
            if "Not Run (Disabled)" not in run.stdout.decode("utf-8", errors="replace"):
                problems.append(f"ctest does not report {test_name!r} as disabled")
            continue
        check_run(options.test_dir, test_name, case_name,
                  bool(property_value(test, "WILL_FAIL")), options.source_root, problems)
        if junit_file:
            check_junit_file(junit_file, test_name, case_name, problems)
    problems.extend(f"{name!r} is a test of the program but not a listed case"
                    for name in by_name)
    test_names = sorted(options.prefix + case["name"] for case in cases)
    if options.test_list:
        in_lists = sorted(name for variable in options.test_list
                          for name in listed_names.get(variable, []))
        if in_lists != test_names:
            problems.append(f"the TEST_LIST variables hold {in_lists}, not {test_names}")
    if options.list_label:
        variable, label = options.list_label.split("=", 1)
        for test in tests:
            labelled = label in (property_value(test, "LABELS") or [])
            if labelled != (test["name"] in listed_names.get(variable, [])):
                problems.append(f"{test['name']!r} is {'' if labelled else 'not '}labelled "
                                f"{label!r}")

    for problem in problems:
        print(problem)
    print(f"{len(cases)} cases checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
