#!/usr/bin/env python3
"""Runs the generated programs of trivial cases, ours in both forms (a constant table, and cases
registered by TESTRUN_CASE) and GoogleTest's, with their output going to /dev/null, and reports
the wall-clock cost per case of each, the ratio to GoogleTest and the ratio of the registered
form to the table. A filter that selects nothing shows the cost of starting up alone: collecting
and sorting the registered cases, parsing the command line and selecting. The programs take
turns, several rounds; each one's fastest run counts, as the one least disturbed by the rest of
the machine.

usage: compare_runners.py TABLE_PROGRAM MACRO_PROGRAM GTEST_PROGRAM CASE_COUNT [REPETITIONS]
"""

import subprocess
import sys
import time

# The registered form may cost at most this much more than the table.
MACRO_TO_TABLE_TARGET = 1.1
SELECTS_NOTHING = ["--exact", "no_such_case"]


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
    # (mode, form, command): each mode is timed for both of our forms.
    runs = []
    for mode, arguments in [("1 thread", ["--test-threads", "1"]), ("default threads", []),
                            ("startup only", SELECTS_NOTHING)]:
        runs.append((mode, "table", [table] + arguments))
        runs.append((mode, "TESTRUN_CASE", [macro] + arguments))
    runs.append(("default threads", "GoogleTest", [gtest]))
    results = {(mode, form): float("inf") for mode, form, _ in runs}
    for _ in range(repetitions):
        for mode, form, command in runs:
            results[(mode, form)] = min(results[(mode, form)], timed_run(command))
    baseline = results[("default threads", "GoogleTest")]
    print(f"{count} trivial cases, fastest of {repetitions} runs, output to /dev/null")
    print(f"{'program':<38}{'whole run':>12}{'per case':>12}{'vs GoogleTest':>16}")
    for (mode, form), seconds in results.items():
        label = f"{form}, {mode}"
        print(f"{label:<38}{seconds * 1e3:>10.1f}ms{seconds / count * 1e6:>10.2f}us"
              f"{seconds / baseline:>15.2f}x")
    print(f"TESTRUN_CASE against the table (target: at most {MACRO_TO_TABLE_TARGET:.2f}x)")
    for mode in ["1 thread", "default threads", "startup only"]:
        ratio = results[(mode, "TESTRUN_CASE")] / results[(mode, "table")]
        verdict = "within" if ratio <= MACRO_TO_TABLE_TARGET else "OVER"
        print(f"  {mode:<20}{ratio:>6.2f}x  {verdict} target")


if __name__ == "__main__":
    main()
