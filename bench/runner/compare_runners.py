#!/usr/bin/env python3
"""Compares our runner with GoogleTest, Catch2 and doctest on the same generated cases, timed from
outside. Every program runs in turn, several rounds, in one series, so that all of them see the
same load on a shared machine; each figure is the median of the rounds.

For each run: wall-clock time, CPU time (user and system of the child, from its resource usage)
and peak memory (the child's maximum resident set, taken by /usr/bin/time), the last two as the
operating system counts them for that child alone. Standard output goes either to /dev/null or through a pipe that this
script reads and discards, as a build tool reading the output would. Our rows are ratios to
GoogleTest's console run with the same destination; the JUnit rows are ratios to GoogleTest
writing its XML file as well.

Further tables: the cost per case at the many-case count against the usual count, with peak
memory against GoogleTest at the many-case count; the five-case program against a C hello-world
process; cases that sleep, on one thread and on two; the cases registered by TESTRUN_CASE
against the same cases in a table; and a run that writes the timeline file against one that does
not.

usage: compare_runners.py --cases N --many-cases M [--rounds R] [--only SECTION ...]
                          NAME=PROGRAM ...
The names are the targets of bench/runner/CMakeLists.txt.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OUR_FORMATS = [
    ("pretty", []),
    ("terse", ["-q"]),
    ("json", ["-Z", "unstable-options", "--format", "json"]),
    ("junit", ["-Z", "unstable-options", "--format", "junit"]),
]
OUR_THREADS = [("1 thread", ["--test-threads", "1"]), ("default threads", [])]
SINKS = ["/dev/null", "pipe"]

# Targets of the issue, as ratios to GoogleTest (medians).
STREAMING_WALL_TARGET = 0.5
STREAMING_CPU_TARGET = 1.0
JUNIT_WALL_TARGET = 0.3
SCALING_TARGET = 1.1
MANY_CASES_MEMORY_TARGET = 0.6
SMALL_PROGRAM_TARGET = 1.5
SECOND_THREAD_TARGET = 1.98


class Measure:
    def __init__(self):
        self.wall = []
        self.cpu = []
        self.rss = []

    def add(self, wall, cpu, rss):
        self.wall.append(wall)
        self.cpu.append(cpu)
        self.rss.append(rss)

    def median(self):
        return (statistics.median(self.wall), statistics.median(self.cpu),
                statistics.median(self.rss))


def run_once(command, sink, settings=None, measure_memory=True):
    """Wall seconds, CPU seconds and peak resident bytes of one run of command, with the
    settings added to the environment. A child of this script would count this script's own
    memory in its peak (the kernel keeps the highest of the process before and after exec), so
    the peak is taken by /usr/bin/time, which starts the program from a small process; without
    measure_memory the program is started directly and the peak is not known (0)."""
    # JSON and JUnit are unstable options of our runner; the peers ignore the setting.
    env = dict(os.environ, TESTRUN_UNSTABLE="1", **(settings or {}))
    with tempfile.NamedTemporaryFile("r") as peak_file:
        if measure_memory:
            command = ["/usr/bin/time", "-f", "%M", "-o", peak_file.name] + command
        start = time.perf_counter()
        if sink == "pipe":
            child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
            while os.read(child.stdout.fileno(), 65536):
                pass
            child.stdout.close()
        else:
            with open(os.devnull, "wb") as devnull:
                child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=devnull,
                                         stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit(f"{' '.join(command)} ended with status {child.returncode}")
        peak = int(peak_file.read().split()[-1]) * 1024 if measure_memory else 0
    return wall, usage.ru_utime + usage.ru_stime, peak


def run_series(runs, rounds, measure_memory=True):
    """runs: list of (key, command, sink[, settings]); every run once per round, in turn."""
    measures = {run[0]: Measure() for run in runs}
    for _ in range(rounds):
        for key, command, sink, *settings in runs:
            measures[key].add(*run_once(command, sink, *settings, measure_memory=measure_memory))
    return {key: measure.median() for key, measure in measures.items()}


def verdict(ok):
    return "ok" if ok else "OVER"


def main_table(programs, cases, rounds, scratch):
    ours = programs["bench_trivial_cases_ours"]
    gtest = programs["bench_trivial_cases_gtest"]
    runs = []
    for sink in SINKS:
        runs.append((("GoogleTest", "console", sink), [gtest], sink))
    runs.append((("GoogleTest", "XML file", "/dev/null"),
                 [gtest, f"--gtest_output=xml:{scratch}/gtest.xml"], "/dev/null"))
    runs.append((("GoogleTest", "brief", "/dev/null"), [gtest, "--gtest_brief=1"], "/dev/null"))
    for peer, target, junit in (
            ("Catch2", "bench_trivial_cases_catch2", ["-r", "junit", "-o", f"{scratch}/c.xml"]),
            ("doctest", "bench_trivial_cases_doctest",
             ["--reporters=junit", f"--out={scratch}/d.xml"])):
        if target in programs:
            for sink in SINKS:
                runs.append(((peer, "console", sink), [programs[target]], sink))
            runs.append(((peer, "JUnit file", "/dev/null"), [programs[target]] + junit,
                         "/dev/null"))
    for format_name, format_arguments in OUR_FORMATS:
        for threads, thread_arguments in OUR_THREADS:
            for sink in SINKS:
                runs.append((("ours", f"{format_name}, {threads}", sink),
                             [ours] + format_arguments + thread_arguments, sink))
    medians = run_series(runs, rounds)

    print(f"{cases} trivial cases, {rounds} rounds, medians; ratios to GoogleTest "
          "(console with the same output, or writing its XML file for JUnit)")
    print(f"{'program':<12}{'run':<30}{'output':<11}{'wall':>9}{'ratio':>7}{'CPU':>9}"
          f"{'ratio':>7}{'peak':>10}{'ratio':>7}  target")
    for key, (wall, cpu, rss) in medians.items():
        runner, run, sink = key
        baseline_key = ("GoogleTest", "console", sink)
        is_junit = "junit" in run.lower() or "XML" in run
        if is_junit:
            baseline_key = ("GoogleTest", "XML file", "/dev/null")
        base_wall, base_cpu, base_rss = medians[baseline_key]
        wall_ratio, cpu_ratio, rss_ratio = wall / base_wall, cpu / base_cpu, rss / base_rss
        target = ""
        if runner == "ours":
            if is_junit:
                target = f"wall <= {JUNIT_WALL_TARGET}: {verdict(wall_ratio <= JUNIT_WALL_TARGET)}"
            else:
                ok = wall_ratio <= STREAMING_WALL_TARGET and cpu_ratio <= STREAMING_CPU_TARGET
                target = (f"wall <= {STREAMING_WALL_TARGET}, CPU <= {STREAMING_CPU_TARGET}: "
                          f"{verdict(ok)}")
        print(f"{runner:<12}{run:<30}{sink:<11}{wall * 1e3:>7.1f}ms{wall_ratio:>7.2f}"
              f"{cpu * 1e3:>7.1f}ms{cpu_ratio:>7.2f}{rss / 2**20:>7.1f}MiB{rss_ratio:>7.2f}"
              f"  {target}")


def scaling_table(programs, cases, many_cases, rounds):
    ours, gtest = programs["bench_many_cases_ours"], programs["bench_many_cases_gtest"]
    runs = []
    for threads, thread_arguments in OUR_THREADS:
        for count in (cases, many_cases):
            runs.append(((count, threads), [ours] + thread_arguments, "/dev/null",
                         {"BENCH_CASES": str(count)}))
    runs.append((("GoogleTest", many_cases), [gtest], "/dev/null",
                 {"BENCH_CASES": str(many_cases)}))
    medians = run_series(runs, rounds)
    print(f"\n{many_cases} cases against {cases} (cases described at start-up), pretty, output to"
          f" /dev/null, {rounds} rounds")
    print(f"{'run':<20}{'per case':>10}{'at ' + str(cases):>12}{'ratio':>8}{'peak':>10}"
          f"{'GoogleTest':>12}{'ratio':>8}  target")
    gtest_rss = medians[("GoogleTest", many_cases)][2]
    for threads, _ in OUR_THREADS:
        wall_many, _, rss_many = medians[(many_cases, threads)]
        wall_few, _, _ = medians[(cases, threads)]
        per_many, per_few = wall_many / many_cases, wall_few / cases
        ratio = per_many / per_few
        memory_ratio = rss_many / gtest_rss
        ok = ratio <= SCALING_TARGET and memory_ratio <= MANY_CASES_MEMORY_TARGET
        print(f"{threads:<20}{per_many * 1e6:>8.2f}us{per_few * 1e6:>10.2f}us{ratio:>8.2f}"
              f"{rss_many / 2**20:>7.1f}MiB{gtest_rss / 2**20:>9.1f}MiB{memory_ratio:>8.2f}"
              f"  per case <= {SCALING_TARGET}x, memory <= {MANY_CASES_MEMORY_TARGET}: "
              f"{verdict(ok)}")


def small_program_table(programs, rounds, scratch):
    # Both run from copies: the same bytes as the file the linker just wrote start about half a
    # millisecond faster once copied (measured on the build machine, same page faults), which
    # would otherwise weigh on the larger program only.
    copies = {}
    for name in ("bench_hello", "bench_five_cases_ours"):
        copies[name] = os.path.join(scratch, name)
        shutil.copy2(programs[name], copies[name])
    runs = [("hello", [copies["bench_hello"]], "/dev/null"),
            ("five cases", [copies["bench_five_cases_ours"]], "/dev/null")]
    medians = run_series(runs, rounds, measure_memory=False)
    ratio = medians["five cases"][0] / medians["hello"][0]
    print(f"\nfive cases against a C hello-world process, {rounds} rounds: "
          f"{medians['five cases'][0] * 1e3:.2f}ms against {medians['hello'][0] * 1e3:.2f}ms, "
          f"{ratio:.2f}x (target <= {SMALL_PROGRAM_TARGET}: "
          f"{verdict(ratio <= SMALL_PROGRAM_TARGET)})")


def sleeping_table(programs, rounds):
    program = programs["bench_sleeping_cases_ours"]
    runs = [(threads, [program, "--test-threads", str(threads)], "/dev/null")
            for threads in (1, 2)]
    medians = run_series(runs, rounds, measure_memory=False)
    gain = medians[1][0] / medians[2][0]
    print(f"\n100 cases of 20 ms, {rounds} rounds: 1 thread {medians[1][0]:.3f}s, "
          f"2 threads {medians[2][0]:.3f}s, {gain:.3f}x faster "
          f"(target >= {SECOND_THREAD_TARGET}: {verdict(gain >= SECOND_THREAD_TARGET)})")


# Cases registered by TESTRUN_CASE may cost at most this much more than the same cases in a
# table; a filter that selects nothing shows the cost of starting up alone (collecting and
# sorting the registered cases, parsing the command line, selecting).
MACRO_TO_TABLE_TARGET = 1.1
REGISTRATION_MODES = [("1 thread", ["--test-threads", "1"]), ("default threads", []),
                      ("startup only", ["--exact", "no_such_case"])]


def registration_table(programs, rounds):
    runs = []
    for mode, arguments in REGISTRATION_MODES:
        runs.append(((mode, "table"), [programs["bench_trivial_cases_ours"]] + arguments,
                     "/dev/null"))
        runs.append(((mode, "TESTRUN_CASE"), [programs["bench_trivial_cases_macro"]] + arguments,
                     "/dev/null"))
    medians = run_series(runs, rounds, measure_memory=False)
    print(f"\nTESTRUN_CASE against the table, pretty, output to /dev/null, {rounds} rounds "
          f"(target: at most {MACRO_TO_TABLE_TARGET:.2f}x)")
    for mode, _ in REGISTRATION_MODES:
        table, macro = medians[(mode, "table")][0], medians[(mode, "TESTRUN_CASE")][0]
        ratio = macro / table
        print(f"  {mode:<20}{table * 1e3:>8.1f}ms{macro * 1e3:>8.1f}ms{ratio:>8.2f}x  "
              f"{verdict(ratio <= MACRO_TO_TABLE_TARGET)}")


# A run with the timeline file may cost at most this much more than the same run without it.
TIMELINE_TARGET = 1.05


def timeline_table(programs, cases, rounds, scratch):
    ours = programs["bench_trivial_cases_ours"]
    trace = {"TESTRUN_TRACE_FILE": os.path.join(scratch, "trace.json")}
    runs = []
    for threads, thread_arguments in OUR_THREADS:
        runs.append(((threads, "off"), [ours] + thread_arguments, "/dev/null"))
        runs.append(((threads, "on"), [ours] + thread_arguments, "/dev/null", trace))
    medians = run_series(runs, rounds, measure_memory=False)
    print(f"\nthe timeline file (TESTRUN_TRACE_FILE) against none, {cases} cases, pretty, output "
          f"to /dev/null, {rounds} rounds (target: at most {TIMELINE_TARGET:.2f}x)")
    for threads, _ in OUR_THREADS:
        off, on = medians[(threads, "off")][0], medians[(threads, "on")][0]
        ratio = on / off
        print(f"  {threads:<20}{off * 1e3:>8.1f}ms{on * 1e3:>8.1f}ms{ratio:>8.3f}x  "
              f"{(on - off) / cases * 1e9:>6.0f}ns a case  {verdict(ratio <= TIMELINE_TARGET)}")


SECTIONS = ["main", "scaling", "small", "sleeping", "registration", "timeline"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--cases", type=int, required=True)
    parser.add_argument("--many-cases", type=int, required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", action="append", choices=SECTIONS)
    parser.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    arguments = parser.parse_args()
    programs = dict(entry.split("=", 1) for entry in arguments.programs)
    sections = arguments.only or SECTIONS
    with tempfile.TemporaryDirectory() as scratch:
        if "main" in sections:
            main_table(programs, arguments.cases, arguments.rounds, scratch)
        if "scaling" in sections:
            scaling_table(programs, arguments.cases, arguments.many_cases, arguments.rounds)
        if "small" in sections:
            small_program_table(programs, arguments.rounds * 5, scratch)
        if "sleeping" in sections:
            sleeping_table(programs, max(3, arguments.rounds // 2))
        if "registration" in sections and "bench_trivial_cases_macro" in programs:
            registration_table(programs, arguments.rounds)
        if "timeline" in sections:
            timeline_table(programs, arguments.cases, arguments.rounds * 3, scratch)


if __name__ == "__main__":
    main()
