#!/usr/bin/env python3
"""Feeds the JUnit documents of a run to the readers CI servers and report tools use, and checks
that each counts what the runner's summary says.

The program (fixture_every_junit_outcome) has cases that pass, fail, are ignored, skip
themselves as they run, pass after a failed try, and, with TESTRUN_ISOLATION=none, are never
started after a crash. Its document, printed (--format junit) and in the file XML_OUTPUT_FILE
names, is read by junitparser (Debian's python3-junitparser) and by junit2json, xunit-viewer,
test-results-parser and junit-to-ctrf (npm, installed by scripts/setup.sh with the versions of
tests/e2e/junit_readers/package-lock.json); then the files of three shards of the run
(TEST_TOTAL_SHARDS, TEST_SHARD_INDEX) are merged by junit-report-merger and the merge is read
by every reader, which must find every case of the whole run and the shards' summaries added
up. Each reader's passed, failed and skipped counts must equal the summary's passed (with
measured), failed, and ignored plus not run; counts a reader takes from the attributes and those
it takes from the elements are each checked, and the case that sleeps 5 ms must have at least that time.

usage: check_junit_readers.py --program PROGRAM [--emulator WORD ...] --readers FOLDER
                              [--node NODE]
FOLDER holds the readers' node_modules (scripts/setup.sh installs them there).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
READ_TOTALS = os.path.join(HERE, "junit_readers", "read_totals.mjs")
SHARDS = 3
# The case that sleeps this long, whose time every document carries whatever the console shows.
SLEEPER, SLEEP_SECONDS = "f_sleeps", 0.005
SUMMARY = re.compile(
    r"^test result: (?:ok|FAILED)\. (\d+) passed; (\d+) failed; (\d+) ignored; (\d+) measured; "
    r"(\d+) filtered out(?:; (\d+) not run)?", re.MULTILINE)
# What may reach the program from outside: the harness sets what each run needs.
OUTSIDE_SETTINGS = ("TESTRUN_", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
                    "XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "TESTBRIDGE_TEST_ONLY",
                    "GITHUB_ACTIONS")


def run(options, folder, arguments, settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith(OUTSIDE_SETTINGS)}
    env.update(settings)
    done = subprocess.run(options.emulator + [options.program, "--test-threads", "1"] + arguments,
                          stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=folder,
                          check=False, timeout=300)
    return done.stdout.decode("utf-8", "replace")


def expected_counts(stdout, problems, label):
    """passed, failed, skipped as the runner's summary gives them."""
    match = SUMMARY.search(stdout)
    if match is None:
        problems.append(f"{label}: no summary line in\n{stdout}")
        return None
    passed, failed, ignored, measured, _, not_run = (int(g or 0) for g in match.groups())
    return {"passed": passed + measured, "failed": failed, "skipped": ignored + not_run}


def read_with_junitparser(path):
    """junitparser's view: the suites' attributes, and each case's result."""
    from junitparser import JUnitXml
    document = JUnitXml.fromfile(path)
    attributes = {"passed": 0, "failed": 0, "skipped": 0}
    elements = {"passed": 0, "failed": 0, "skipped": 0}
    names = []
    times = {}
    for suite in document:
        attributes["failed"] += suite.failures + suite.errors
        attributes["skipped"] += suite.skipped
        attributes["passed"] += suite.tests - suite.failures - suite.errors - suite.skipped
        for case in suite:
            names.append(case.name)
            times[case.name] = case.time
            if case.is_passed:
                elements["passed"] += 1
            elif case.is_skipped:
                elements["skipped"] += 1
            else:
                elements["failed"] += 1
    return {"attributes": attributes, "elements": elements, "names": names, "times": times}


def read_with_node_readers(options, documents, merged=None):
    # The readers are found from the script's folder: a copy of it beside their node_modules.
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(os.path.join(os.path.abspath(options.readers), "node_modules"),
                   os.path.join(folder, "node_modules"))
        script = os.path.join(folder, "read_totals.mjs")
        shutil.copy(READ_TOTALS, script)
        merge = ["--merge", merged] if merged else []
        done = subprocess.run([options.node, script] + merge + documents, capture_output=True,
                              text=True, check=False, timeout=300)
    if done.returncode != 0:
        sys.exit(f"the readers failed:\n{done.stderr}")
    return json.loads(done.stdout)


def compare(label, read, expected, names, problems):
    for reader, view in read.items():
        for kind in ("attributes", "elements"):
            if kind in view and view[kind] != expected:
                problems.append(f"{label}: {reader} counts {view[kind]} from the {kind}, "
                                f"the runner {expected}")
        if reader == "junitparser" and view["times"].get(SLEEPER, 0) < SLEEP_SECONDS:
            problems.append(f"{label}: {SLEEPER} has the time {view['times'].get(SLEEPER)}, "
                            f"after sleeping {SLEEP_SECONDS} s")
        if sorted(view["names"]) != sorted(names):
            problems.append(f"{label}: {reader} sees the cases {sorted(view['names'])}, "
                            f"expected {sorted(names)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--readers", required=True)
    parser.add_argument("--node", default="node")
    options = parser.parse_args()
    try:
        import junitparser  # noqa: F401
    except ImportError:
        sys.exit("junitparser is missing: scripts/setup.sh installs python3-junitparser")
    if not os.path.isdir(os.path.join(options.readers, "node_modules")):
        sys.exit(f"no readers in {options.readers}: scripts/setup.sh installs them")

    problems = []
    with tempfile.TemporaryDirectory() as folder:
        def path(name):
            return os.path.join(folder, name)

        # The run a crash ends, as its file and as printed.
        early_end = {"TESTRUN_ISOLATION": "none"}
        stdout = run(options, folder, [], dict(early_end, XML_OUTPUT_FILE=path("file.xml")))
        expected = expected_counts(stdout, problems, "the run a crash ends")
        printed = run(options, folder, ["-Z", "unstable-options", "--format", "junit"],
                      dict(early_end, TESTRUN_UNSTABLE="1"))
        with open(path("printed.xml"), "w", encoding="utf-8") as document:
            document.write(printed)
        # The whole run, which goes on after the crash, and its three shards.
        whole_stdout = run(options, folder, [], {"XML_OUTPUT_FILE": path("whole.xml")})
        whole = expected_counts(whole_stdout, problems, "the whole run")
        shards = {"passed": 0, "failed": 0, "skipped": 0}
        for index in range(SHARDS):
            shard_stdout = run(options, folder, [], {
                "TEST_TOTAL_SHARDS": str(SHARDS), "TEST_SHARD_INDEX": str(index),
                "XML_OUTPUT_FILE": path(f"shard_{index}.xml")})
            counts = expected_counts(shard_stdout, problems, f"shard {index}")
            for key in shards:
                shards[key] += counts[key] if counts else 0
        if problems:
            print("\n".join(problems))
            return 1
        if shards != whole:
            problems.append(f"the shards' summaries add up to {shards}, the whole run's {whole}")
        names = [case.name for suite in __import__("junitparser").JUnitXml.fromfile(
            path("whole.xml")) for case in suite]
        if len(names) != sum(whole.values()):
            problems.append(f"the whole run's document names {len(names)} cases, its summary "
                            f"counts {sum(whole.values())}")

        documents = {"the file of the run a crash ends": path("file.xml"),
                     "the document it prints": path("printed.xml")}
        node_view = read_with_node_readers(options, list(documents.values()))
        for (label, document), read in zip(documents.items(), node_view["documents"]):
            read["junitparser"] = read_with_junitparser(document)
            compare(label, read, expected, names, problems)
        shard_files = [path(f"shard_{index}.xml") for index in range(SHARDS)]
        node_view = read_with_node_readers(options, shard_files, merged=path("merged.xml"))
        merged = node_view["merged"]
        merged["junitparser"] = read_with_junitparser(path("merged.xml"))
        compare("the merge of three shards", merged, whole, names, problems)
        readers = sorted(merged) + ["junit-report-merger"]
    if problems:
        print("\n".join(problems))
        return 1
    print(f"{', '.join(readers)}: every count is the runner's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
