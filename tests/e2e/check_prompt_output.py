#!/usr/bin/env python3
"""Checks that a slow case's start is on standard output, read through a pipe, while the case
still runs: the program's case waits_to_be_seen (tests/fixtures/waits_to_be_seen.cpp) lasts
until a file "seen" appears in its working folder, and this script makes that file only once it
has read the expected text. A start held back until the case ends would leave the case waiting,
and it fails after a minute.

usage: check_prompt_output.py --program=PROGRAM [--emulator=WORD ...] --expect=TEXT
                              [-- ARGUMENT ...]
"""

import argparse
import os
import selectors
import subprocess
import sys
import tempfile
import time

# Only a bound on a hung program; nothing here is timed.
GIVE_UP_AFTER_SECONDS = 120


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--expect", required=True)
    parser.add_argument("arguments", nargs="*")
    options = parser.parse_args()
    expected = options.expect.encode()
    with tempfile.TemporaryDirectory() as folder:
        child = subprocess.Popen(options.emulator + [options.program] + options.arguments,
                                 cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        selector = selectors.DefaultSelector()
        selector.register(child.stdout, selectors.EVENT_READ)
        output = b""
        seen = False
        give_up = time.monotonic() + GIVE_UP_AFTER_SECONDS
        while time.monotonic() < give_up:
            if not selector.select(timeout=1.0):
                continue
            chunk = os.read(child.stdout.fileno(), 65536)
            if not chunk:
                break
            output += chunk
            if not seen and expected in output:
                seen = True
                with open(os.path.join(folder, "seen"), "wb"):
                    pass
        else:
            child.kill()
        errors = child.stderr.read()
        status = child.wait()
    problems = []
    if not seen:
        problems.append(f"{options.expect!r} never appeared on standard output")
    if status != 0:
        problems.append(f"the program ended with status {status}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"standard output:\n{output.decode(errors='replace')}")
        print(f"standard error:\n{errors.decode(errors='replace')}")
        sys.exit(1)


if __name__ == "__main__":
    main()
