#!/usr/bin/env python3
"""Runs report_texts_fixture in the JSON and the XML format and checks that real parsers read
back exactly the names, messages and output of its cases.

Usage: check_report_texts.py --program=<fixture> [--emulator=<word>]...
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import run_case  # noqa: E402  (the harness's checks of whole streams)

# name: (class name, test name, bytes printed, passes); keep in step with the fixture.
CASES = {
    "cdata::control_and_invalid_bytes": (
        "cdata", "control_and_invalid_bytes",
        b"bell\x07 escape\x1b[0m delete\x7f invalid\xff end", True),
    "cdata::markup_and_lines": (
        "cdata", "markup_and_lines",
        b'section end ]]> inside\n<?xml version="1.0"?>\n\nafter an empty line\r\n'
        b"a & b < c\n]]>", True),
    "cdata::opens_a_section_itself": (
        "cdata", "opens_a_section_itself", b"<![CDATA[\nafter", True),
    "cdata::starts_and_ends_with_breaks": (
        "cdata", "starts_and_ends_with_breaks", b"\n\nmiddle\n\n", True),
    "docs/guide.md - parse_dates (line 12)": (
        "docs/guide.md", "parse_dates (line 12)", b"", True),
    "docs/no-separator": ("doc", "docs/no-separator", b"", True),
    "messages::expected_text_with_markup": (
        "messages", "expected_text_with_markup", b"", False),
    'names & <markup> "quoted"': (
        "integration", 'names & <markup> "quoted"', b'before <the> "failure"\n', False),
    "names with\na line break": ("integration", "names with\na line break", b"", True),
    "names::caf\u00e9_\u00fcn\u00efcode": ("names", "caf\u00e9_\u00fcn\u00efcode", b"", True),
    "plain_top_level": ("main", "plain_top_level", b"", True),
}

EXPECTED_MESSAGE = ('panic did not contain expected string\n'
                    '      panic message: "assertion failed: a & b"\n'
                    ' expected substring: "<&\\"\'>"')


def xml_text(printed):
    """What an XML parser can give back of the printed bytes: characters XML 1.0 cannot
    carry are replaced."""
    def allowed(character):
        code = ord(character)
        return (code in (0x9, 0xA, 0xD) or 0x20 <= code <= 0xD7FF or 0xE000 <= code <= 0xFFFD
                or code >= 0x10000)
    return "".join(c if allowed(c) else "\ufffd" for c in printed.decode("utf-8", "replace"))


def run(options, report_format):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TESTRUN_")}
    env["TESTRUN_UNSTABLE"] = "1"
    command = options.emulator + [options.program, "-Z", "unstable-options", "--format",
                                  report_format, "--show-output", "--test-threads", "1"]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                          check=False)
    if done.returncode != 101:
        sys.exit(f"{report_format}: exit status {done.returncode}, expected 101\n"
                 + done.stderr.decode("utf-8", "replace"))
    return done.stdout


def check_output(label, passes, actual, expected, problems):
    matches = actual == expected if passes else actual.startswith(expected)
    if not matches:
        problems.append(f"{label}: output {actual!r}, expected "
                        f"{'' if passes else 'to begin with '}{expected!r}")


def check_json(stdout, problems):
    stream_problems = []
    run_case.check_json_lines(stdout, stream_problems)
    if stream_problems:
        problems.extend(stream_problems)
        return
    results = {}
    for line in stdout.decode("utf-8").split("\n")[:-1]:
        value = json.loads(line)
        if value["type"] == "test" and value["event"] != "started":
            results[value["name"]] = value
    if set(results) != set(CASES):
        problems.append(f"json: results for {sorted(results)}, expected {sorted(CASES)}")
        return
    for name, (_, _, printed, passes) in CASES.items():
        value = results[name]
        if value["event"] != ("ok" if passes else "failed"):
            problems.append(f"json: {name!r} has event {value['event']!r}")
        check_output(f"json: {name!r}", passes, value.get("stdout", ""),
                     printed.decode("utf-8", "replace"), problems)
    message = results["messages::expected_text_with_markup"].get("message")
    if message != EXPECTED_MESSAGE:
        problems.append(f"json: message {message!r}, expected {EXPECTED_MESSAGE!r}")


def check_junit(stdout, problems):
    run_case.check_junit_document(stdout, problems)
    if shutil.which("xmllint") is None:
        print("note: xmllint is not installed; only Python's parser read the document")
    try:
        suite = ElementTree.fromstring(stdout)[0]
    except (ElementTree.ParseError, IndexError):
        return  # already reported by the document check
    cases = {(case.get("classname"), case.get("name")): case for case in suite.iter("testcase")}
    expected_keys = {(class_name, test) for class_name, test, _, _ in CASES.values()}
    if set(cases) != expected_keys:
        problems.append(f"junit: testcases {sorted(cases)}, expected {sorted(expected_keys)}")
        return
    for name, (class_name, test, printed, passes) in CASES.items():
        case = cases[(class_name, test)]
        out = case.find("system-out")
        check_output(f"junit: {name!r}", passes, "" if out is None else out.text,
                     xml_text(printed), problems)
        if (case.find("failure") is None) != passes:
            problems.append(f"junit: {name!r} has the wrong outcome")
    failure = cases[("messages", "expected_text_with_markup")].find("failure")
    if failure.get("message") != EXPECTED_MESSAGE:
        problems.append(f"junit: message {failure.get('message')!r}, "
                        f"expected {EXPECTED_MESSAGE!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    options = parser.parse_args()
    problems = []
    check_json(run(options, "json"), problems)
    check_junit(run(options, "junit"), problems)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
