#!/usr/bin/env python3
"""Runs a test program the way an engine that spreads a suite over many machines does.

shards: for every shard count from 1 to 7, starts all the shards of one run at once as
separate processes, each with its own JUnit file, and checks that together they run exactly
the cases of the unsharded run, each once, that every shard's JUnit file parses and that the
files together hold every case that ran exactly once; with 1, 2 and 4 worker threads, with and
without a shuffle seed, and as a listing.

temp-dir: the folder that testrun::temp_dir gives test code: TEST_TMPDIR when set, else a
fresh folder that is gone once the program ends, whether the run passed, failed or crashed.

Usage: fleet.py shards|temp-dir --program=PATH [--emulator=WORD]... [--quick] -- [ARGS...]
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_case import ENGINE_SETTINGS, RUNNER_SETTINGS_PREFIX, check_junit_document  # noqa: E402

SHARD_COUNTS = range(1, 8)
WORKER_THREADS = (1, 2, 4)
SEEDS = (None, 20260917)
# Under an emulator every process is slow to start: one thread count and the seeded order, and
# no listings.
QUICK_WORKER_THREADS = (2,)
QUICK_SEEDS = (20260917,)

# The name, then the mode a case may show ("should panic"), then the result word.
RESULT_LINE = re.compile(r"^test (.+?)(?: - (?:should panic|compile fail|compile))? \.\.\. "
                         r"(ok|FAILED|ignored)", re.MULTILINE)
HEADER_LINE = re.compile(r"^running (\d+) tests?( \(shuffle seed: (\d+)\))?$", re.MULTILINE)
SUMMARY_LINE = re.compile(r"^test result: (ok|FAILED)\. (\d+) passed; (\d+) failed; (\d+) "
                          r"ignored; (\d+) measured; (\d+) filtered out", re.MULTILINE)
LISTED_LINE = re.compile(r"^(.+): (test|benchmark)$", re.MULTILINE)


def parse_arguments(words):
    if "--" in words:
        mark = words.index("--")
        words, program_arguments = words[:mark], words[mark + 1:]
    else:
        program_arguments = []
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["shards", "temp-dir"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--quick", action="store_true",
                        help="one thread count and the seeded order only, no listings")
    options = parser.parse_args(words)
    options.arguments = program_arguments
    # Each process runs in a folder of its own.
    options.program = os.path.abspath(options.program)
    return options


def clean_environment(settings):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(RUNNER_SETTINGS_PREFIX) and k not in ENGINE_SETTINGS
           and k != "TEST_TMPDIR"}
    env.update(settings)
    return env


def start(options, arguments, settings, folder):
    return subprocess.Popen(options.emulator + [options.program] + arguments,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=clean_environment(settings), cwd=folder)


def finish(process):
    stdout, stderr = process.communicate()
    return process.returncode, stdout.decode("utf-8", "replace"), stderr.decode("utf-8",
                                                                                "replace")


class Run:
    """What one process reported on its console."""

    def __init__(self, status, stdout, stderr):
        self.status, self.stdout, self.stderr = status, stdout, stderr
        self.results = RESULT_LINE.findall(stdout)
        self.names = [name for name, _ in self.results]
        header = HEADER_LINE.search(stdout)
        self.count = int(header.group(1)) if header else None
        self.seed = header.group(3) if header else None
        summary = SUMMARY_LINE.search(stdout)
        self.summary = tuple(int(n) for n in summary.groups()[1:]) if summary else None

    def registry_size(self):
        return sum(self.summary)


def junit_case_names(path, label, problems):
    """The names of the testcase elements of a JUnit file, after checking the document."""
    try:
        with open(path, "rb") as document:
            content = document.read()
    except OSError as error:
        problems.append(f"{label}: no JUnit file: {error}")
        return []
    found = []
    check_junit_document(content, found)
    problems.extend(f"{label}: {problem}" for problem in found)
    try:
        root = ElementTree.fromstring(content)
    except ElementTree.ParseError:
        return []
    return [case.get("name") for case in root.iter("testcase")]


def duplicates(names):
    return sorted(name for name, count in collections.Counter(names).items() if count > 1)


def check_sharded_run(options, arguments, settings, label, problems):
    with tempfile.TemporaryDirectory() as folder:
        whole = Run(*finish(start(options, arguments, settings, folder)))
    if whole.summary is None:
        problems.append(f"{label}: the unsharded run has no summary:\n{whole.stdout}"
                        f"{whole.stderr}")
        return
    expected = sorted(whole.names)
    # Every case has its element, an ignored one too.
    expected_in_junit = sorted(name for name, _ in whole.results)
    registry_size = whole.registry_size()
    for total in SHARD_COUNTS:
        shard_label = f"{label}, {total} shards"
        with tempfile.TemporaryDirectory() as folder:
            processes = []
            for index in range(total):
                shard_settings = dict(settings,
                                      TEST_TOTAL_SHARDS=str(total),
                                      TEST_SHARD_INDEX=str(index),
                                      TEST_SHARD_STATUS_FILE=f"status_{index}",
                                      TEST_PREMATURE_EXIT_FILE=f"premature_{index}",
                                      XML_OUTPUT_FILE=f"shard_{index}.xml")
                processes.append(start(options, arguments, shard_settings, folder))
            runs = [Run(*finish(process)) for process in processes]
            ran, in_junit = [], []
            for index, run in enumerate(runs):
                one = f"{shard_label}, shard {index}"
                ran += run.names
                in_junit += junit_case_names(os.path.join(folder, f"shard_{index}.xml"), one,
                                             problems)
                failed = any(word == "FAILED" for _, word in run.results)
                if run.status != (101 if failed else 0):
                    problems.append(f"{one}: exit status {run.status}:\n{run.stderr}")
                if run.summary is None or run.count != len(run.names):
                    problems.append(f"{one}: {len(run.names)} results for the header "
                                    f"count {run.count}")
                elif run.summary[4] != registry_size - len(run.names):
                    problems.append(f"{one}: {run.summary[4]} filtered out, expected the "
                                    f"{registry_size - len(run.names)} cases it did not run")
                if run.seed != whole.seed:
                    problems.append(f"{one}: shuffle seed {run.seed}, expected {whole.seed}")
                if not os.path.exists(os.path.join(folder, f"status_{index}")):
                    problems.append(f"{one}: the shard status file is missing")
            # The premature-exit files and the JUnit files' temporary names must be gone.
            expected_files = {f"status_{i}" for i in range(total)}
            expected_files |= {f"shard_{i}.xml" for i in range(total)}
            leftovers = sorted(set(os.listdir(folder)) - expected_files)
            if leftovers:
                problems.append(f"{shard_label}: files left behind: {leftovers}")
        if duplicates(ran):
            problems.append(f"{shard_label}: run in more than one shard: {duplicates(ran)}")
        if sorted(ran) != expected:
            missing = sorted(set(expected) - set(ran))
            extra = sorted(set(ran) - set(expected))
            problems.append(f"{shard_label}: missing {missing}, not in the unsharded run {extra}")
        if sorted(in_junit) != expected_in_junit:
            problems.append(f"{shard_label}: the JUnit files hold {sorted(in_junit)}, expected "
                            f"{expected_in_junit}")
        sizes = [len(run.names) for run in runs]
        if max(sizes) - min(sizes) > 1:
            problems.append(f"{shard_label}: uneven shards {sizes}")


def check_sharded_listing(options, label, problems):
    arguments = options.arguments + ["--list"]
    with tempfile.TemporaryDirectory() as folder:
        _, whole, _ = finish(start(options, arguments, {}, folder))
        expected = LISTED_LINE.findall(whole)
        for total in SHARD_COUNTS:
            listed = []
            for index in range(total):
                settings = {"TEST_TOTAL_SHARDS": str(total), "TEST_SHARD_INDEX": str(index)}
                status, stdout, stderr = finish(start(options, arguments, settings, folder))
                if status != 0:
                    problems.append(f"{label}, {total} shards: listing status {status}: {stderr}")
                listed += LISTED_LINE.findall(stdout)
            if sorted(listed) != sorted(expected) or duplicates(listed):
                problems.append(f"{label}, {total} shards: listed {sorted(listed)}, expected "
                                f"{sorted(expected)}")


def check_shards(options, problems):
    threads = QUICK_WORKER_THREADS if options.quick else WORKER_THREADS
    seeds = QUICK_SEEDS if options.quick else SEEDS
    for workers in threads:
        for seed in seeds:
            arguments = options.arguments + ["--test-threads", str(workers)]
            settings = {}
            label = f"{workers} threads"
            if seed is not None:
                arguments += ["-Z", "unstable-options", "--shuffle-seed", str(seed)]
                settings["TESTRUN_UNSTABLE"] = "1"
                label += f", seed {seed}"
            check_sharded_run(options, arguments, settings, label, problems)
    if not options.quick:
        check_sharded_listing(options, "listing", problems)


def host_path(options, printed):
    """The folder the program printed, as this machine's path (the emulator may be Wine)."""
    if not options.emulator:
        return printed
    converted = subprocess.run(["winepath", "-u", printed], capture_output=True, text=True,
                               check=False)
    return converted.stdout.strip()


def check_temp_dir(options, problems):
    printed = re.compile(r"^temp dir: (.*)$", re.MULTILINE)
    for case, status in (("uses_temp_dir", 0), ("uses_temp_dir_then_fails", 101),
                         ("uses_temp_dir_then_crashes", 101)):
        arguments = ["--exact", case, "--show-output", "--test-threads", "1"]
        with tempfile.TemporaryDirectory() as folder:
            code, stdout, stderr = finish(start(options, arguments, {}, folder))
            shown = printed.search(stdout)
            if code != status or not shown:
                problems.append(f"{case}: status {code}, output:\n{stdout}{stderr}")
                continue
            fresh = host_path(options, shown.group(1))
            if not fresh or os.path.exists(fresh) or "testrun-" not in fresh:
                problems.append(f"{case}: the fresh folder {shown.group(1)} ({fresh}) is "
                                f"still there or not one of ours")
            given = os.path.join(folder, "given")
            os.mkdir(given)
            code, stdout, stderr = finish(
                start(options, arguments, {"TEST_TMPDIR": "given"}, folder))
            shown = printed.search(stdout)
            if code != status or not shown or shown.group(1) != "given":
                problems.append(f"{case} with TEST_TMPDIR: status {code}, output:\n{stdout}"
                                f"{stderr}")
            elif not os.path.exists(os.path.join(given, "scratch.txt")):
                problems.append(f"{case} with TEST_TMPDIR: the folder was emptied")


def main():
    options = parse_arguments(sys.argv[1:])
    problems = []
    if options.check == "shards":
        check_shards(options, problems)
    else:
        check_temp_dir(options, problems)
    if problems:
        sys.stdout.write("\n".join(problems) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
