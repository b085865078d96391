#!/usr/bin/env python3
"""Cost per case of our runner against GoogleTest, Catch2 and doctest (Debian's packages): the
same generated trivial cases are built for each, then the programs run in turns, several
rounds, and the medians are printed as one table of wall time, CPU time and peak memory, with
ratios to GoogleTest's console run (the JUnit row: to GoogleTest writing its XML file).

usage: compare_peers.py --include RUNNER_INCLUDE --library LIBTESTRUN.a
                        --main-library LIBTESTRUN_MAIN.a [--cases 10000] [--rounds 7]
                        [--work DIR]

Outside the default test run: it takes minutes, and its figures depend on the machine.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

FLAGS = ["-std=c++20", "-O0"]


def names(count):
    return [f"case_{i:06d}" for i in range(count)]


def ours_source(count):
    lines = ['#include "testrun/testrun.hpp"', "namespace {", "volatile int sink = 0;", "}"]
    lines += [f"TESTRUN_CASE({name}) {{ sink = sink + 1; }}" for name in names(count)]
    return lines


def peer_source(include, macro, count):
    lines = [include, "namespace {", "volatile int sink = 0;", "}"]
    lines += [macro(name) + " { sink = sink + 1; }" for name in names(count)]
    return lines


PEERS = {
    "gtest": ("#include <gtest/gtest.h>", lambda name: f"TEST(Trivial, {name})",
              ["-lgtest_main", "-lgtest"]),
    "catch2": ("#define CATCH_CONFIG_MAIN\n#include <catch2/catch.hpp>",
               lambda name: f'TEST_CASE("{name}")', []),
    "doctest": ("#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN\n#include <doctest/doctest.h>",
                lambda name: f'TEST_CASE("{name}")', []),
}


def build(work, label, lines, link):
    source = os.path.join(work, f"{label}.cpp")
    program = os.path.join(work, label)
    with open(source, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    subprocess.run(["g++", *FLAGS, *link[0], source, "-o", program, *link[1], "-pthread"],
                   check=True)
    return program


def run_once(command, to_pipe):
    """Wall seconds, CPU seconds and peak MiB of one run; output to /dev/null or a pipe."""
    start = time.perf_counter()
    if to_pipe:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        while process.stdout.read(1 << 16):
            pass
    else:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} ended with status {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--include", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--main-library", required=True)
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work")
    arguments = parser.parse_args()
    work = arguments.work or tempfile.mkdtemp(prefix="runner-peers-")
    os.makedirs(work, exist_ok=True)
    count = arguments.cases

    programs = {"ours": build(work, "ours", ours_source(count),
                              (["-I", arguments.include],
                               [arguments.main_library, arguments.library]))}
    for label, (include, macro, libraries) in PEERS.items():
        programs[label] = build(work, label, peer_source(include, macro, count), ([], libraries))
    xml = os.path.join(work, "report.xml")

    # (row, program, arguments, output to a pipe, baseline row)
    rows = []
    for to_pipe in (False, True):
        where = "pipe" if to_pipe else "/dev/null"
        gtest_row = f"GoogleTest, {where}"
        rows.append((gtest_row, "gtest", [], to_pipe, gtest_row))
        for threads, thread_args in (("1 thread", ["--test-threads", "1"]),
                                     ("default threads", [])):
            for form, form_args in (("pretty", []), ("terse", ["-q"]),
                                    ("json", ["-Z", "unstable-options", "--format", "json"])):
                rows.append((f"ours {form}, {threads}, {where}", "ours", form_args + thread_args,
                             to_pipe, gtest_row))
        rows.append((f"Catch2, {where}", "catch2", [], to_pipe, gtest_row))
        rows.append((f"doctest, {where}", "doctest", [], to_pipe, gtest_row))
    rows.append(("GoogleTest writing XML", "gtest", [f"--gtest_output=xml:{xml}"], False,
                 "GoogleTest writing XML"))
    rows.append(("ours junit, default threads", "ours",
                 ["-Z", "unstable-options", "--format", "junit"], False,
                 "GoogleTest writing XML"))

    environment = dict(os.environ, TESTRUN_UNSTABLE="1")
    os.environ.update(environment)
    samples = {row[0]: [] for row in rows}
    for _ in range(arguments.rounds):
        for label, program, extra, to_pipe, _ in rows:
            samples[label].append(run_once([programs[program], *extra], to_pipe))

    def medians(label):
        runs = samples[label]
        return tuple(statistics.median(run[i] for run in runs) for i in range(3))

    print(f"{count} trivial cases, medians of {arguments.rounds} alternating rounds; "
          "ratios to the GoogleTest row named")
    print(f"{'run':<44}{'wall':>10}{'CPU':>10}{'MiB':>8}{'wall x':>9}{'CPU x':>8}{'mem x':>8}")
    for label, _, _, _, baseline in rows:
        wall, cpu, memory = medians(label)
        base_wall, base_cpu, base_memory = medians(baseline)
        print(f"{label:<44}{wall * 1e3:>8.1f}ms{cpu * 1e3:>8.1f}ms{memory:>8.1f}"
              f"{wall / base_wall:>9.2f}{cpu / base_cpu:>8.2f}{memory / base_memory:>8.2f}")


if __name__ == "__main__":
    main()
