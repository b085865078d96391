#!/usr/bin/env python3
"""Checks that no process the runner starts outlives its run, with runs of a fixture whose
death check runs a statement that never ends (it writes its process number to
"statement.pid" and creates "interrupt-me" in the working folder, then waits for ever):

past its limit      the case's own limit of 1 s, beside a case of 4 s: 2 s after the statement
                    began, while the run goes on, its process is gone (ended and reaped)
setting's limit     the same with TESTRUN_TIMEOUT=1, every case in a process of its own
interrupted         no limit, SIGTERM once the statement runs: the run ends as SIGTERM ends it
interrupted, always the same with every case in a process of its own
fail-fast           no limit, beside a case that fails once the statement runs, --fail-fast
killed              no limit, SIGKILL to the program once the statement runs

Each run carries a mark in its environment; once it has ended, no process that carries the
mark may still be running (a kill the system has yet to carry out is given 2 s). The runs
start together, so that the check takes about one run's time. POSIX only (it reads /proc).

usage: check_left_processes.py --program=PATH
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

MARK_NAME = "LEFT_PROCESSES_MARK"
PID_FILE = "statement.pid"
INTERRUPT_MARK = "interrupt-me"
# Bounds on a hang, not speed targets.
PATIENCE_SECONDS = 60
KILL_GRACE_SECONDS = 2.0
# After the statement began: 1 s of limit, 1 s to spare; the case beside lasts 4 s.
GONE_AFTER_SECONDS = 2.0

LIMITED = ["--test-threads", "2", "--exact", "statement_hangs_past_its_limit", "slow_beside"]
UNLIMITED = ["--test-threads", "2", "--exact", "statement_hangs", "slow_beside"]
FAIL_FAST = ["--test-threads", "2", "--exact", "statement_hangs", "fails_once_the_statement_runs",
             "-Z", "unstable-options", "--fail-fast"]

# name, arguments, settings, signal sent once the statement runs, whether the statement must be
# gone while the run goes on, the status expected (a negative one: killed by that signal)
ROWS = [
    ("past its limit", LIMITED, {}, None, True, 101),
    ("setting's limit", UNLIMITED, {"TESTRUN_TIMEOUT": "1", "TESTRUN_ISOLATION": "always"}, None,
     True, 101),
    ("interrupted", UNLIMITED, {}, signal.SIGTERM, False, -signal.SIGTERM),
    ("interrupted, always", UNLIMITED, {"TESTRUN_ISOLATION": "always"}, signal.SIGTERM, False,
     -signal.SIGTERM),
    ("fail-fast", FAIL_FAST, {"TESTRUN_UNSTABLE": "1"}, None, False, 101),
    ("killed", UNLIMITED, {}, signal.SIGKILL, False, -signal.SIGKILL),
]


def marked_processes(mark):
    """The processes still running whose environment holds the mark."""
    wanted = f"{MARK_NAME}={mark}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if wanted in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def process_state(pid):
    """The state letter of the process ("Z" for one that ended and is not reaped yet) and its
    parent, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
        return fields[0].decode(), int(fields[1])
    except (OSError, IndexError, ValueError):
        return None


def wait_for_file(path, process):
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not os.path.exists(path) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    return os.path.exists(path)


def read_number(path):
    # Written in one piece, but maybe not yet whole when first seen.
    for _ in range(100):
        try:
            with open(path) as text:
                return int(text.read().strip())
        except (OSError, ValueError):
            time.sleep(0.01)
    return None


def check_row(program, row, problems):
    name, arguments, settings, sent, gone_while_running, expected_status = row
    mark = uuid.uuid4().hex
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("TESTRUN_")}
    environment.update(settings)
    environment[MARK_NAME] = mark

    def default_action():
        if sent is not None and sent != signal.SIGKILL:
            signal.signal(sent, signal.SIG_DFL)

    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryFile() as out:
        process = subprocess.Popen([program, *arguments], cwd=folder, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, preexec_fn=default_action)
        statement = None
        if wait_for_file(os.path.join(folder, PID_FILE), process):
            statement = read_number(os.path.join(folder, PID_FILE))
            began = time.monotonic()
        if statement is None:
            problems.append(f"{name}: the statement never wrote its process number")
        elif gone_while_running:
            time.sleep(max(0.0, began + GONE_AFTER_SECONDS - time.monotonic()))
            state = process_state(statement)
            if process.poll() is not None:
                problems.append(f"{name}: the run ended before its statement could be looked at")
            elif state is not None:
                problems.append(f"{name}: the statement's process {statement} is still there "
                                f"{GONE_AFTER_SECONDS} s after it began (state {state[0]}, "
                                f"parent {state[1]})")
        if sent is not None:
            wait_for_file(os.path.join(folder, INTERRUPT_MARK), process)
            if process.poll() is None:
                process.send_signal(sent)
        try:
            status = process.wait(timeout=PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
            problems.append(f"{name}: the run did not end within {PATIENCE_SECONDS} s")
        out.seek(0)
        output = out.read().decode("utf-8", "replace")
        if status != expected_status:
            problems.append(f"{name}: exit status {status}, expected {expected_status}; "
                            f"output:\n{output}")
        deadline = time.monotonic() + KILL_GRACE_SECONDS
        left = marked_processes(mark)
        while left and time.monotonic() < deadline:
            time.sleep(0.05)
            left = marked_processes(mark)
        for pid in left:
            state = process_state(pid)
            parent = state[1] if state is not None else "?"
            problems.append(f"{name}: process {pid} (parent {parent}) outlived the run")
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options = parser.parse_args()
    problems = []
    threads = [threading.Thread(target=check_row, args=(options.program, row, problems))
               for row in ROWS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(ROWS)} runs left no process behind")
    return 0


if __name__ == "__main__":
    sys.exit(main())
