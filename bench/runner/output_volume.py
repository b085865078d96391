#!/usr/bin/env python3
"""Measures one case that writes a large output (bench/runner/output_volume.cpp), from outside.

Captured: the peak memory (maximum resident set, taken by /usr/bin/time) of a run with
--show-output in each format, with the output written through std::cout and through C's stdio,
as a ratio to the bytes captured (target: under 1.5).

Not captured (--no-capture): the write system calls (counted by strace, when it is there and
allowed to trace) and the wall time of the same output written by the case and by a plain
program through std::cout, to a pipe and to /dev/null.

usage: output_volume.py [--megabytes N] [--rounds R] ours=PROGRAM plain=PROGRAM
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FORMATS = [
    ("pretty", [], {}),
    ("terse", ["-q"], {}),
    ("json", ["-Z", "unstable-options", "--format", "json"], {}),
    ("junit", ["-Z", "unstable-options", "--format", "junit"], {}),
    ("pretty + JUnit file", [], {"XML_OUTPUT_FILE": "{scratch}/report.xml"}),
]
CASES = [("std::cout", "writes_through_the_stream"), ("C stdio", "writes_through_stdio")]
SINKS = ["pipe", "/dev/null"]
PEAK_TARGET = 1.5


def environment(megabytes, settings=None):
    return dict(os.environ, TESTRUN_UNSTABLE="1", BENCH_OUTPUT_MB=str(megabytes),
                **(settings or {}))


def run(command, sink, env):
    """Wall seconds of one run, its output read and dropped (pipe) or sent to /dev/null."""
    start = time.perf_counter()
    if sink == "pipe":
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, env=env)
        while os.read(child.stdout.fileno(), 1 << 16):
            pass
        child.stdout.close()
        status = child.wait()
    else:
        with open(os.devnull, "wb") as devnull:
            status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=devnull,
                                    stderr=subprocess.DEVNULL, env=env, check=False).returncode
    if status != 0:
        sys.exit(f"{' '.join(command)} ended with status {status}")
    return time.perf_counter() - start


def peak_bytes(command, env):
    """The peak resident set of the program, taken by /usr/bin/time: a child of this script
    would count this script's memory in its peak."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        run(["/usr/bin/time", "-f", "%M", "-o", peak_file.name] + command, "/dev/null", env)
        return int(peak_file.read().split()[-1]) * 1024


def write_calls(command, sink, env):
    """The write system calls of the program and its threads, or None without strace."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as counts:
        try:
            run(["strace", "-f", "-c", "-e", "trace=write", "-o", counts.name] + command, sink,
                env)
        except SystemExit:
            return None  # tracing not allowed here
        for line in counts.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "write":
                return int(fields[3])
    return 0


def memory_table(ours, megabytes, rounds, scratch):
    captured = megabytes * 1_000_000
    print(f"peak memory of one case capturing {megabytes} MB (--show-output, 1 thread), "
          f"median of {rounds} rounds")
    print(f"{'written through':<18}{'format':<22}{'peak':>10}{'ratio':>8}  target")
    for label, case in CASES:
        for name, arguments, settings in FORMATS:
            settings = {key: value.format(scratch=scratch) for key, value in settings.items()}
            command = [ours, "--exact", case, "--show-output", "--test-threads", "1"] + arguments
            peak = statistics.median(
                peak_bytes(command, environment(megabytes, settings)) for _ in range(rounds))
            ratio = peak / captured
            verdict = "ok" if ratio < PEAK_TARGET else "OVER"
            print(f"{label:<18}{name:<22}{peak / 1e6:>8.0f}MB{ratio:>8.2f}  "
                  f"< {PEAK_TARGET}: {verdict}")


def uncaptured_table(ours, plain, megabytes, rounds):
    print(f"\n{megabytes} MB in 100-byte std::cout writes without capture, median of {rounds} "
          "rounds")
    print(f"{'program':<28}{'output':<11}{'wall':>9}{'write calls':>14}")
    for sink in SINKS:
        for label, command in (("plain program", [plain]),
                               ("case, --no-capture", [ours, "--exact",
                                                       "writes_through_the_stream",
                                                       "--no-capture"])):
            env = environment(megabytes)
            wall = statistics.median(run(command, sink, env) for _ in range(rounds))
            calls = write_calls(command, sink, env)
            shown = "not counted" if calls is None else str(calls)
            print(f"{label:<28}{sink:<11}{wall:>8.2f}s{shown:>14}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", choices=["memory", "uncaptured"])
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM for ours and plain")
    options = parser.parse_args()
    programs = dict(program.split("=", 1) for program in options.programs)
    with tempfile.TemporaryDirectory() as scratch:
        if options.only in (None, "memory"):
            memory_table(programs["ours"], options.megabytes, options.rounds, scratch)
        if options.only in (None, "uncaptured"):
            uncaptured_table(programs["ours"], programs["plain"], options.megabytes,
                             options.rounds)


if __name__ == "__main__":
    main()
