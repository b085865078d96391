#!/usr/bin/env python3
"""Checks the status line a run of a few seconds draws on a terminal, with runs of a fixture
whose slow case sleeps 3 s, started together so that the check takes one run's time (its
crashing case is skipped but in the runs after a crash):

terminal   standard error on a pseudo-terminal, standard output to a pipe: the line appears
           only after 2 s, names the running case, every drawing begins by erasing the line,
           at most 10 drawings a second, and the line is erased at the end
pipe       both to pipes: no status line, and standard output the same bytes as the run on the
           terminal (elapsed times masked)
turned off standard error on a terminal with TESTRUN_STATUS=0: nothing on the terminal
one line   both on one terminal with one thread, where the report line of the slow case stands
           unfinished while it runs: the status line never stands after it
in children standard error on a terminal, every case in a process of its own
           (TESTRUN_ISOLATION=always): the line as on the terminal, drawn by the process that
           reports
after a crash  the crashing case and the slow one, standard error on a terminal: the line is
           drawn while the slow case runs in the program started again, and what else reaches
           the terminal is the error lines of the same run with standard error to a pipe

usage: check_status_line.py --program=PATH
"""

import argparse
import os
import pty
import re
import subprocess
import sys
import threading
import time

ARGUMENTS = ["--test-threads", "1", "--show-output", "--skip", "crashes_at_once"]
AFTER_A_CRASH = ["--test-threads", "1", "--exact", "crashes_at_once", "sleeps_3_s"]
ERASE = b"\r\x1b[K"
FINISHED_IN = re.compile(rb"finished in \d+\.\d\ds")
DRAWING = re.compile(rb"\r\x1b\[K(\d+/\d done, \d+ failed[^\r]*)")


class Run:
    """A run of the program with standard output to a pipe or to the terminal, and standard
    error to a pipe or to a pseudo-terminal, read as it comes with the time of each piece."""

    def __init__(self, program, error_on_terminal, output_on_terminal=False, settings=None,
                 arguments=None):
        self.terminal_pieces = []  # (seconds since the start, bytes)
        self.stdout = b""
        self.stderr = b""
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith("TESTRUN_")}
        environment.update(settings or {})
        terminal = None
        if error_on_terminal:
            terminal, child_end = pty.openpty()
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [program, *(arguments or ARGUMENTS)], stdin=subprocess.DEVNULL, env=environment,
            stdout=child_end if output_on_terminal else subprocess.PIPE,
            stderr=child_end if error_on_terminal else subprocess.PIPE)
        self.readers = []
        if terminal is not None:
            os.close(child_end)
            self.readers.append(threading.Thread(target=self.read_terminal, args=(terminal,)))
        if not output_on_terminal:
            self.readers.append(threading.Thread(target=self.read_pipe, args=("stdout",)))
        if not error_on_terminal:
            self.readers.append(threading.Thread(target=self.read_pipe, args=("stderr",)))
        for reader in self.readers:
            reader.start()

    def read_terminal(self, terminal):
        while True:
            try:
                data = os.read(terminal, 65536)
            except OSError:  # the last end on the program's side closed
                break
            if not data:
                break
            self.terminal_pieces.append((time.monotonic() - self.started, data))
        os.close(terminal)

    def read_pipe(self, name):
        setattr(self, name, getattr(self.process, name).read())

    def finish(self):
        self.process.wait(timeout=60)
        for reader in self.readers:
            reader.join(timeout=10)
        self.elapsed = time.monotonic() - self.started
        return self

    def terminal_bytes(self):
        return b"".join(data for _, data in self.terminal_pieces)


def check_terminal_run(run, problems, other_lines=b""):
    """other_lines: what reaches the terminal besides the status line, in order."""
    drawings = DRAWING.findall(run.terminal_bytes())
    first = next((at for at, data in run.terminal_pieces if b"done," in data), None)
    if first is None or first < 2.0:
        problems.append(f"the status line appeared at {first} s, not after 2 s")
    if not any(b"running: sleeps_3_s " in drawing for drawing in drawings):
        problems.append(f"no drawing names the running case: {drawings}")
    # Everything else on the terminal is erasures of the line, and it ends erased.
    leftover = DRAWING.sub(b"", run.terminal_bytes()).replace(ERASE, b"")
    # The terminal turns each line feed into a carriage return and a line feed.
    if leftover != other_lines.replace(b"\n", b"\r\n") or not run.terminal_bytes().endswith(ERASE):
        problems.append(f"the terminal got more than the status line and {other_lines!r}: "
                        f"{run.terminal_bytes()!r}")
    if len(drawings) > 10 * (run.elapsed - 2.0) + 2:
        problems.append(f"{len(drawings)} drawings in a run of {run.elapsed:.1f} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    program = parser.parse_args().program
    runs = {
        "terminal": Run(program, error_on_terminal=True),
        "pipe": Run(program, error_on_terminal=False),
        "turned off": Run(program, error_on_terminal=True, settings={"TESTRUN_STATUS": "0"}),
        "one line": Run(program, error_on_terminal=True, output_on_terminal=True),
        "in children": Run(program, error_on_terminal=True,
                           settings={"TESTRUN_ISOLATION": "always"}),
        "after a crash": Run(program, error_on_terminal=True, arguments=AFTER_A_CRASH),
        "after a crash, pipe": Run(program, error_on_terminal=False, arguments=AFTER_A_CRASH),
    }
    for run in runs.values():
        run.finish()
    problems = []
    for name, run in runs.items():
        if run.process.returncode != 101:
            problems.append(f"the {name} run ended with {run.process.returncode}")
    check_terminal_run(runs["terminal"], problems)
    check_terminal_run(runs["in children"], problems)
    crash_lines = runs["after a crash, pipe"].stderr
    if b"error: test `crashes_at_once` crashed" not in crash_lines:
        problems.append(f"the run after a crash wrote no error line: {crash_lines!r}")
    check_terminal_run(runs["after a crash"], problems, other_lines=crash_lines)
    if b"\x1b" in runs["pipe"].stderr or b"done," in runs["pipe"].stderr:
        problems.append(f"a status line went to a pipe: {runs['pipe'].stderr!r}")
    masked = [FINISHED_IN.sub(b"finished in X.XXs", runs[name].stdout)
              for name in ("terminal", "pipe")]
    if masked[0] != masked[1] or b"prints_a_lot: 19999\n" not in masked[0]:
        problems.append("standard output differs with the status line on the terminal:\n"
                        f"{masked[0][-600:]!r}\n{masked[1][-600:]!r}")
    if runs["turned off"].terminal_pieces:
        problems.append(f"TESTRUN_STATUS=0 still drew: {runs['turned off'].terminal_bytes()!r}")
    shared = runs["one line"].terminal_bytes()
    unfinished = shared.find(b"test sleeps_3_s ... ")
    finished = shared.find(b"ok", unfinished)
    if unfinished < 0 or finished < 0 or b"done," in shared[unfinished:finished]:
        problems.append(f"the status line stood after an unfinished report line: {shared[-800:]!r}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
