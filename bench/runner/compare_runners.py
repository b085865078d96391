#!/usr/bin/env python3
"""Runs the generated programs of trivial cases, ours in both forms (a constant table, and cases
registered by TESTRUN_CASE) and GoogleTest's, with their output going to /dev/null, and reports
the wall-clock cost per case of each, the ratio to GoogleTest and the ratio of the registered
form to the table. A filter that selects nothing shows the cost of starting up alone: collecting
and sorting the registered cases, parsing the command line and selecting. The programs take
turns, several rounds. The fastest run of each is the one least disturbed by the rest of the
machine; on a machine that others share, the median of the rounds is the steadier figure, so
both are shown.

usage: compare_runners.py TABLE_PROGRAM MACRO_PROGRAM GTEST_PROGRAM CASE_COUNT [REPETITIONS]
"""

import statistics
import subprocess
import sys
import time

# The registered form may cost at most this much more than the table.
MACRO_TO_TABLE_TARGET = 1.1
SELECTS_NOTHING = ["--exact", "no_such_case"]
MODES = [("1 thread", ["--test-threads", "1"]), ("default threads", []),
         ("startup only", SELECTS_NOTHING)]


def timed_run(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} ended with status {done.returncode}")
    return elapsed


def main():
    table, macro, gtest, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    repetitions = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    runs = []
    for mode, arguments in MODES:
        runs.append((mode, "table", [table] + arguments))
        runs.append((mode, "TESTRUN_CASE", [macro] + arguments))
    runs.append(("default threads", "GoogleTest", [gtest]))
    times = {(mode, form): [] for mode, form, _ in runs}
    for _ in range(repetitions):
        for mode, form, command in runs:
            times[(mode, form)].append(timed_run(command))
    fastest = {key: min(values) for key, values in times.items()}
    median = {key: statistics.median(values) for key, values in times.items()}
    gtest_key = ("default threads", "GoogleTest")
    print(f"{count} trivial cases, {repetitions} runs each, output to /dev/null")
    print(f"{'program':<34}{'fastest':>10}{'per case':>11}{'vs GoogleTest':>15}"
          f"{'median':>10}{'per case':>11}{'vs GoogleTest':>15}")
    for key in times:
        label = f"{key[1]}, {key[0]}"
        print(f"{label:<34}"
              f"{fastest[key] * 1e3:>8.1f}ms{fastest[key] / count * 1e6:>9.2f}us"
              f"{fastest[key] / fastest[gtest_key]:>14.2f}x"
              f"{median[key] * 1e3:>8.1f}ms{median[key] / count * 1e6:>9.2f}us"
              f"{median[key] / median[gtest_key]:>14.2f}x")
    print(f"TESTRUN_CASE against the table (target: at most {MACRO_TO_TABLE_TARGET:.2f}x)")
    print(f"  {'':<20}{'fastest':>9}{'median':>9}")
    for mode, _ in MODES:
        ratios = [figures[(mode, "TESTRUN_CASE")] / figures[(mode, "table")]
                  for figures in (fastest, median)]
        verdict = "within" if max(ratios) <= MACRO_TO_TABLE_TARGET else "OVER"
        print(f"  {mode:<20}{ratios[0]:>8.2f}x{ratios[1]:>8.2f}x  {verdict} target")


if __name__ == "__main__":
    main()
