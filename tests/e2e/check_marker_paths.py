#!/usr/bin/env python3
"""Runs a test program with the engine's file settings pointed at things that are no regular
file, from outside, and checks what the runner does to them.

- A FIFO nobody reads, as XML_OUTPUT_FILE, TESTRUN_TRACE_FILE, TEST_PREMATURE_EXIT_FILE or
  TEST_SHARD_STATUS_FILE: the program ends at once with the I/O error line and status 101
  (opening it must not wait for a reader that never comes).
- A device or a folder as TEST_PREMATURE_EXIT_FILE: refused the same way before any case runs,
  and still there afterwards (the runner removes only the marker it made). As root the device is
  one made here with mknod; otherwise /dev/null, which only root could remove.
- A FIFO with a reader as XML_OUTPUT_FILE: the document arrives whole and the run passes.

usage: check_marker_paths.py --program=PATH
"""

import argparse
import os
import stat
import subprocess
import sys
import tempfile
import threading

IO_ERROR_LINE = b"error: io error when listing tests: "
# Long enough for a slow machine; a run that waited on an open would never end.
RUN_SECONDS = 30


def run_program(program, setting, path, folder):
    environment = dict(os.environ)
    for name in ("XML_OUTPUT_FILE", "TESTRUN_TRACE_FILE", "TEST_PREMATURE_EXIT_FILE",
                 "TEST_SHARD_STATUS_FILE", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX"):
        environment.pop(name, None)
    environment[setting] = path
    if setting == "TEST_SHARD_STATUS_FILE":
        # Touched only where sharding is asked for.
        environment.update(TEST_TOTAL_SHARDS="1", TEST_SHARD_INDEX="0")
    try:
        return subprocess.run([program, "passing"], cwd=folder, env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        return None


def expect_refused(label, run, problems):
    if run is None:
        problems.append(f"{label}: the program did not end within {RUN_SECONDS} s")
        return
    if run.returncode != 101 or not run.stderr.startswith(IO_ERROR_LINE):
        problems.append(f"{label}: status {run.returncode}, standard error {run.stderr!r}")
    if b"running" in run.stdout:
        problems.append(f"{label}: cases ran before the refusal: {run.stdout!r}")


def a_device(folder):
    if os.geteuid() == 0:
        device = os.path.join(folder, "null-device")
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return device
    return "/dev/null"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    program = parser.parse_args().program
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for setting in ("XML_OUTPUT_FILE", "TESTRUN_TRACE_FILE", "TEST_PREMATURE_EXIT_FILE",
                        "TEST_SHARD_STATUS_FILE"):
            fifo = os.path.join(folder, setting.lower() + ".fifo")
            os.mkfifo(fifo)
            expect_refused(f"{setting} a FIFO nobody reads",
                           run_program(program, setting, fifo, folder), problems)
        device = a_device(folder)
        subfolder = os.path.join(folder, "a-folder")
        os.mkdir(subfolder)
        for label, path, still_there in (("a device", device, stat.S_ISCHR),
                                         ("a folder", subfolder, stat.S_ISDIR)):
            label = f"TEST_PREMATURE_EXIT_FILE {label}"
            expect_refused(label, run_program(program, "TEST_PREMATURE_EXIT_FILE", path, folder),
                           problems)
            if not os.path.exists(path) or not still_there(os.lstat(path).st_mode):
                problems.append(f"{label}: {path} was removed or replaced")
        fifo = os.path.join(folder, "read.fifo")
        os.mkfifo(fifo)
        read = {}
        reader = threading.Thread(
            target=lambda: read.setdefault("text", open(fifo, "rb").read()), daemon=True)
        reader.start()
        run = run_program(program, "XML_OUTPUT_FILE", fifo, folder)
        reader.join(timeout=RUN_SECONDS)
        if run is None or run.returncode != 0:
            problems.append(f"XML_OUTPUT_FILE a FIFO with a reader: the run ended {run!r}")
        if not read.get("text", b"").rstrip().endswith(b"</testsuites>"):
            problems.append(f"XML_OUTPUT_FILE a FIFO with a reader got {read.get('text')!r}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
