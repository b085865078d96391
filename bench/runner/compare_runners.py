#!/usr/bin/env python3
"""Runs the generated programs of trivial cases, ours and GoogleTest's, with their output going
to /dev/null, and reports the wall-clock cost per case of each and the ratio to GoogleTest.
The programs take turns, several rounds; each one's fastest run counts, as the one least
disturbed by the rest of the machine.

usage: compare_runners.py OUR_PROGRAM GTEST_PROGRAM CASE_COUNT [REPETITIONS]
"""

import subprocess
import sys
import time


def timed_run(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} ended with status {done.returncode}")
    return elapsed


def main():
    ours, gtest, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    repetitions = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    runs = [
        ("ours, 1 thread", [ours, "--test-threads", "1"]),
        ("ours, default threads", [ours]),
        ("GoogleTest", [gtest]),
    ]
    results = {label: float("inf") for label, _ in runs}
    for _ in range(repetitions):
        for label, command in runs:
            results[label] = min(results[label], timed_run(command))
    baseline = results["GoogleTest"]
    print(f"{count} trivial cases, fastest of {repetitions} runs, output to /dev/null")
    print(f"{'program':<24}{'whole run':>12}{'per case':>12}{'vs GoogleTest':>16}")
    for label, seconds in results.items():
        print(f"{label:<24}{seconds * 1e3:>10.1f}ms{seconds / count * 1e6:>10.2f}us"
              f"{seconds / baseline:>15.2f}x")


if __name__ == "__main__":
    main()
