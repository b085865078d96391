#!/usr/bin/env python3
"""The instructions a case costs with the timeline (TESTRUN_TRACE_FILE) off and on, counted by
callgrind on one worker thread, so that the figures do not depend on the machine's load.

The cost of a case is the program's count with every case less its count with one case, divided
by the cases between: start-up and the run's fixed steps fall out. Valgrind runs the threads one
at a time, and the runner's waits for results then vary a little from run to run: each count is
the least of --repeat runs.

usage: timeline_cost.py --program=PATH [--repeat=N]
       (e.g. build/dev/tests/fixtures/fixture_two_thousand_passing)
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

COLLECTED = re.compile(r"Collected : (\d+)")


def instructions(program, arguments, trace_file, repeat):
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("TESTRUN_")}
    if trace_file is not None:
        environment["TESTRUN_TRACE_FILE"] = trace_file
    counts = []
    for _ in range(repeat):
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program,
             "--test-threads", "1", *arguments],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment, check=False)
        counts.append(int(COLLECTED.search(run.stderr.decode()).group(1)))
    return min(counts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    arguments = parser.parse_args()
    listing = subprocess.run([arguments.program, "--list"], capture_output=True, check=True)
    names = [line.split(": ")[0] for line in listing.stdout.decode().splitlines()
             if line.endswith(": test")]
    one = ["--exact", names[0]]
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace.json")
        figures = {}
        for label, trace_file in (("off", None), ("on", trace)):
            every = instructions(arguments.program, [], trace_file, arguments.repeat)
            single = instructions(arguments.program, one, trace_file, arguments.repeat)
            figures[label] = (every - single) / (len(names) - 1)
            print(f"timeline {label}: {every:,} instructions for {len(names)} cases, {single:,} "
                  f"for one: {figures[label]:,.0f} a case")
    print(f"the timeline adds {figures['on'] - figures['off']:,.0f} instructions a case "
          f"({(figures['on'] / figures['off'] - 1) * 100:.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
