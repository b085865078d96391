#!/usr/bin/env python3
"""Checks that the source positions a test program reports are true.

Each case of the JSON listing must name a function whose name stands at its start line and
column and ends just before its end column: the name of a function definition, or the name a
registration macro registers: TESTRUN_CASE, TESTRUN_FIXTURE_CASE (after the fixture),
TESTRUN_CASE_EACH or TESTRUN_CASE_TYPES for a test, TESTRUN_BENCH for a benchmark. A registered
name stands in the case's name as one of its "::" parts: after the namespaces (and the fixture),
before the label of a row or a type. The plain listing must name the same cases of the same
kinds in the same order, which is ascending byte order of the names. Each failure report
("panicked at FILE:LINE:COLUMN:") of a run must point at a check in the source: the first
character of a TESTRUN_ASSERT or TESTRUN_EXPECT macro or the opening parenthesis of a
testrun::element_at call.
"""

import argparse
import json
import os
import re
import subprocess
import sys

PANIC_LINE = re.compile(r"panicked at (.+):(\d+):(\d+):$")
# What stands before a registered case's name on its line, by the kind the JSON listing gives.
REGISTRATION_MACRO = {
    "test": re.compile(r"(TESTRUN_CASE\(|TESTRUN_CASE_EACH\(|TESTRUN_CASE_TYPES\("
                       r"|TESTRUN_FIXTURE_CASE\([\w:]+, )$"),
    "benchmark": re.compile(r"TESTRUN_BENCH\($"),
}


def source_lines(root, path, cache):
    if path not in cache:
        with open(os.path.join(root, path.replace("\\", "/")), encoding="utf-8") as source:
            cache[path] = source.read().split("\n")
    return cache[path]


def listed(command, env, arguments, problems):
    """The standard output of a listing, or None when the listing failed."""
    listing = subprocess.run(command + arguments, env=env, capture_output=True, check=False)
    if listing.returncode != 0:
        problems.append(f"{' '.join(arguments)} failed with status {listing.returncode}: "
                        f"{listing.stderr!r}")
        return None
    return listing.stdout.decode()


def defines_or_registers(line, entry):
    """True when the name at the entry's columns is a function definition or the name that a
    registration macro of the entry's kind registers."""
    before = line[:entry["start_col"] - 1]
    after = line[entry["end_col"] - 1:]
    macro = REGISTRATION_MACRO.get(entry["type"])
    if macro is not None and macro.search(before) and re.match(r"[,)]", after):
        return True
    return after.startswith("()") and not re.search(r"\w$", before)


def is_part_of(named, name):
    """True when the text stands in the case's name as one of its "::" parts."""
    return bool(named) and f"::{named}::" in f"::{name}::"


def check_listing(command, env, root, cache, problems):
    """Checks the JSON listing against the source; returns its (name, kind) pairs."""
    output = listed(command, env, ["-Zunstable-options", "--list", "--format", "json"], problems)
    if output is None:
        return []
    entries = [json.loads(line) for line in output.splitlines()]
    discovered = [entry for entry in entries if entry.get("event") == "discovered"]
    if not discovered:
        problems.append("the listing names no case")
    for entry in discovered:
        lines = source_lines(root, entry["source_path"], cache)
        line = lines[entry["start_line"] - 1]
        named = line[entry["start_col"] - 1:entry["end_col"] - 1]
        if entry["end_line"] != entry["start_line"] or not is_part_of(named, entry["name"]):
            problems.append(f"{entry['name']}: line {entry['start_line']} columns "
                            f"{entry['start_col']}-{entry['end_col']} hold {named!r}")
        elif not defines_or_registers(line, entry):
            problems.append(f"{entry['name']}: line {entry['start_line']} neither defines nor "
                            f"registers it as a {entry['type']}: {line!r}")
    return [(entry["name"], entry["type"]) for entry in discovered]


def check_plain_listing(command, env, json_cases, problems):
    output = listed(command, env, ["--list"], problems)
    if output is None:
        return
    entries = output.split("\n\n")[0].splitlines()
    plain_cases = [tuple(entry.rsplit(": ", 1)) for entry in entries]
    if plain_cases != json_cases:
        problems.append(f"the plain listing {plain_cases} differs from the JSON listing "
                        f"{json_cases}")
    names = [name.encode() for name, _ in plain_cases]
    if names != sorted(names):
        problems.append(f"the listing is not in ascending byte order of the names: {names}")


def check_failure_reports(command, env, root, cache, problems):
    run = subprocess.run(command + ["--test-threads", "1"], env=env, capture_output=True,
                         check=False)
    reports = [PANIC_LINE.search(line) for line in run.stdout.decode().splitlines()]
    reports = [report for report in reports if report]
    if not reports:
        problems.append("the run wrote no failure report")
    for report in reports:
        path, line_number, column = report.group(1), int(report.group(2)), int(report.group(3))
        line = source_lines(root, path, cache)[line_number - 1]
        at = line[column - 1:]
        is_check = at.startswith(("TESTRUN_ASSERT", "TESTRUN_EXPECT")) or (
            at.startswith("(") and line[:column - 1].endswith("element_at"))
        if not is_check:
            problems.append(f"{path}:{line_number}:{column} is not a check: {line!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--failure-reports", action="store_true",
                        help="also run the program and check its failure reports")
    options = parser.parse_args()

    command = options.emulator + [options.program]
    env = {k: v for k, v in os.environ.items() if not k.startswith("TESTRUN_")}
    env["TESTRUN_UNSTABLE"] = "1"
    cache = {}
    problems = []
    json_cases = check_listing(command, env, options.source_root, cache, problems)
    check_plain_listing(command, env, json_cases, problems)
    if options.failure_reports:
        check_failure_reports(command, env, options.source_root, cache, problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
