#!/usr/bin/env python3
"""Runs one test program from outside and compares what it did with what is expected.

Standard output and standard error are compared byte for byte with golden files after elapsed
times are masked; the exit status must match. With E2E_UPDATE=1 the golden files are written.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

EMPTY_ARGUMENT = "<empty>"

# Elapsed times differ from run to run; everything else must be exact.
MASKS = [
    (re.compile(rb"finished in \d+\.\d\ds"), b"finished in X.XXs"),
    (re.compile(rb"<\d+\.\d{3}s>"), b"<X.XXXs>"),
    (re.compile(rb'"exec_time": [0-9.]+'), b'"exec_time": X'),
    (re.compile(rb' time="[0-9.]+"'), b' time="X"'),
]

RUNNER_SETTINGS_PREFIX = "TESTRUN_"


def mask(data: bytes) -> bytes:
    for pattern, replacement in MASKS:
        data = pattern.sub(replacement, data)
    return data


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--golden-dir", required=True)
    parser.add_argument("--arg", action="append", default=[])
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--status", type=int, default=0)
    parser.add_argument("--stdout")
    parser.add_argument("--stderr")
    parser.add_argument("--stdout-contains", action="append", default=[])
    parser.add_argument("--stderr-contains", action="append", default=[])
    parser.add_argument("--stdout-target", choices=["pipe", "full", "closed"], default="pipe")
    parser.add_argument("--check", action="append", default=[], choices=["json", "junit"])
    return parser.parse_args()


def environment(settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith(RUNNER_SETTINGS_PREFIX)}
    for setting in settings:
        name, _, value = setting.partition("=")
        env[name] = value
    return env


def argument_value(argument):
    return "" if argument == EMPTY_ARGUMENT else argument


def run(options):
    arguments = [argument_value(a) for a in options.arg]
    command = options.emulator + [options.program] + arguments
    env = environment(options.env)
    if options.stdout_target == "full":
        with open("/dev/full", "wb") as full:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=full,
                                  stderr=subprocess.PIPE, env=env, check=False)
        return done.returncode, b"", done.stderr
    if options.stdout_target == "closed":
        read_end, write_end = os.pipe()
        os.close(read_end)
        with tempfile.TemporaryFile() as err:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=write_end,
                                  stderr=err, env=env, check=False)
            os.close(write_end)
            err.seek(0)
            return done.returncode, b"", err.read()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, check=False)
    return done.returncode, done.stdout, done.stderr


def compare(label, actual, golden_name, golden_dir, problems):
    path = os.path.join(golden_dir, golden_name)
    actual = mask(actual)
    if os.environ.get("E2E_UPDATE") == "1":
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as golden:
            golden.write(actual)
        return
    try:
        with open(path, "rb") as golden:
            expected = golden.read()
    except OSError as error:
        problems.append(f"{label}: cannot read golden file {path}: {error}")
        return
    if actual != expected:
        problems.append(f"{label} differs from {golden_name}:\n--- expected\n"
                        f"{expected.decode('utf-8', 'replace')}\n--- actual\n"
                        f"{actual.decode('utf-8', 'replace')}")


def check_json_lines(stdout, problems):
    text = stdout.decode("utf-8")
    if not text.endswith("\n"):
        problems.append("json: output does not end with a line break")
    for number, line in enumerate(text.splitlines(), start=1):
        try:
            value = json.loads(line)
        except json.JSONDecodeError as error:
            problems.append(f"json: line {number} does not parse: {error}: {line!r}")
            continue
        if not isinstance(value, dict) or "type" not in value:
            problems.append(f"json: line {number} is not an event object: {line!r}")


def check_junit_document(stdout, problems):
    text = stdout.decode("utf-8")
    if text.count("\n") != 1 or not text.endswith("\n"):
        problems.append("junit: the document is not one line ended by a line break")
    try:
        root = ElementTree.fromstring(text.encode("utf-8"))
    except ElementTree.ParseError as error:
        problems.append(f"junit: the document does not parse: {error}")
        return
    if root.tag != "testsuites":
        problems.append(f"junit: the root element is {root.tag}, not testsuites")


def main():
    options = parse_arguments()
    status, stdout, stderr = run(options)
    problems = []
    if status != options.status:
        problems.append(f"exit status {status}, expected {options.status}")
    if options.stdout:
        compare("standard output", stdout, options.stdout, options.golden_dir, problems)
    if options.stderr:
        compare("standard error", stderr, options.stderr, options.golden_dir, problems)
    for text in options.stdout_contains:
        if text.encode("utf-8") not in stdout:
            problems.append(f"standard output lacks {text!r}")
    for text in options.stderr_contains:
        if text.encode("utf-8") not in stderr:
            problems.append(f"standard error lacks {text!r}")
    if "json" in options.check:
        check_json_lines(stdout, problems)
    if "junit" in options.check:
        check_junit_document(stdout, problems)
    if problems:
        sys.stdout.write("command: " + " ".join([options.program] + options.arg) + "\n")
        sys.stdout.write("\n".join(problems) + "\n")
        sys.stdout.write("--- standard output\n" + stdout.decode("utf-8", "replace"))
        sys.stdout.write("\n--- standard error\n" + stderr.decode("utf-8", "replace") + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
