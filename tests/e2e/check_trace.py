#!/usr/bin/env python3
"""Checks the timeline a run writes with TESTRUN_TRACE_FILE, read by a strict JSON reader
(duplicate keys, NaN and infinities refused, numbers read exactly).

--run=outcomes  a run of a fixture with every outcome on four threads, JSON report beside it
--run=crash     a run that a crashing case ends while another case runs
--run=retries   a run with retries on four threads: flaky cases, a case that skips itself on
                its second try, and a crash on a second try, after which the run goes on
--run=paths     the trace path as a hostile user gives it: a missing folder, a folder, the
                empty value, the JUnit file's path, a FIFO, a link, a file that exists (the last
                three POSIX only)
--viewers       also loads the run's timeline with speedscope (in headless Chromium) and the
                performance panel's trace engine (trace_readers/read_timeline.mjs, installed by
                scripts/setup.sh): neither may print a warning or an error, and each must show
                every slice of a track on its own, not nested in another, from its start to its
                end (speedscope leaves slices of no length out)

For a run: the document is an object of exactly traceEvents and displayTimeUnit "ms"; every
event has a name, a phase, the process and a track; every track is named; every case with a
result in the JSON report is exactly one slice, named as the case, with the report's outcome,
on a worker track when it ran and a slice of no length on the runner's track when it did not;
slices of one track come in the order they began and never touch; the runner's start-up and
set-up slices and the run's markers are there and in order.

usage: check_trace.py --run=outcomes|crash|retries|paths --program=PATH [--viewers]
                      [--emulator=WORD]...
"""

import argparse
import decimal
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

# Outcome words of the JSON report, and the trace's words each stands for.
TRACE_OUTCOMES = {
    "ok": {"ok"},
    "failed": {"failed", "too slow", "stopped at its time limit"},
    "ignored": {"ignored", "skipped"},
}


def refuse_duplicates(pairs):
    keys = [key for key, _ in pairs]
    duplicates = {key for key in keys if keys.count(key) > 1}
    if duplicates:
        raise ValueError(f"duplicate keys {sorted(duplicates)}")
    return dict(pairs)


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def read_strictly(text):
    return json.loads(text, object_pairs_hook=refuse_duplicates, parse_constant=refuse_constant,
                      parse_float=decimal.Decimal)


# Half the document's unit (a nanosecond): a viewer's time that far from the document's is its.
VIEWER_TOLERANCE = 0.0005
READERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "trace_readers")


def run_program(emulator, program, arguments, folder, trace_setting, junit_file=None,
                settings=None):
    environment = dict(os.environ, TESTRUN_UNSTABLE="1", TESTRUN_TRACE_FILE=trace_setting,
                       **(settings or {}))
    environment.pop("XML_OUTPUT_FILE", None)
    if junit_file is not None:
        environment["XML_OUTPUT_FILE"] = junit_file
    return subprocess.run(
        emulator + [program, "-Z", "unstable-options", "--format", "json", *arguments],
        capture_output=True, env=environment, cwd=folder, timeout=120)


def reported_events(stdout):
    """{case name: its result event} of the JSON report."""
    events = {}
    for line in stdout.decode("utf-8").splitlines():
        event = json.loads(line)
        if event.get("type") == "test" and event["event"] in TRACE_OUTCOMES:
            events[event["name"]] = event
    return events


def reported_results(stdout):
    """{case name: outcome word} of the JSON report's results."""
    return {name: event["event"] for name, event in reported_events(stdout).items()}


def check_in_viewers(trace_path, problems):
    """The timeline as speedscope and the trace engine show it: no warnings, and each track's
    slices one after another, where the document puts them."""
    node = shutil.which("node")
    if node is None or not os.path.isdir(os.path.join(READERS, "node_modules")):
        problems.append(f"the viewers are not installed (node: {node}; {READERS}/node_modules): "
                        f"scripts/setup.sh installs them")
        return
    reading = subprocess.run([node, os.path.join(READERS, "read_timeline.mjs"), trace_path],
                             capture_output=True, timeout=120)
    if reading.returncode != 0:
        problems.append(f"the viewers could not read the timeline: status {reading.returncode}\n"
                        f"{reading.stderr.decode(errors='replace')}")
        return
    with open(trace_path, encoding="utf-8") as trace:
        events = json.load(trace)["traceEvents"]
    by_track = {}
    for event in events:
        if event.get("ph") == "X":
            by_track.setdefault(event["tid"], []).append(
                (event["name"], event["ts"], event["ts"] + event["dur"]))
    for viewer, seen in json.loads(reading.stdout).items():
        for message in seen["messages"]:
            problems.append(f"{viewer}: {message}")
        if not set(seen["tracks"]) <= {str(tid) for tid in by_track}:
            problems.append(f"{viewer} shows tracks {sorted(seen['tracks'])}, the timeline "
                            f"{sorted(by_track)}")
        for tid, track in by_track.items():
            expected = sorted(track, key=lambda piece: piece[1])
            if viewer == "speedscope":
                expected = [piece for piece in expected if piece[2] > piece[1]]
            shown = seen["tracks"].get(str(tid), [])
            shown_pieces = [(piece["name"], piece["begin"], piece.get("end")) for piece in shown]
            nested = [piece["name"] for piece in shown if piece["depth"] != 0]
            if nested or len(shown_pieces) != len(expected) or any(
                    name != shown_name or shown_end is None or
                    abs(begin - shown_begin) > VIEWER_TOLERANCE or
                    abs(end - shown_end) > VIEWER_TOLERANCE
                    for (name, begin, end), (shown_name, shown_begin, shown_end)
                    in zip(expected, shown_pieces)):
                problems.append(f"{viewer} shows track {tid} as {shown_pieces} (nested: {nested}),"
                                f" the timeline holds {expected}")


def check_document(trace_text, results, problems):
    """Checks a trace against the results of the run that wrote it; returns the case slices."""
    try:
        document = read_strictly(trace_text)
    except ValueError as error:
        problems.append(f"the trace is not strict JSON: {error}\n{trace_text[:2000]}")
        return {}
    if sorted(document) != ["displayTimeUnit", "traceEvents"] or \
            document["displayTimeUnit"] != "ms":
        problems.append(f"the document's members are {sorted(document)}")
        return {}
    events = document["traceEvents"]
    for event in events:
        for key in ("name", "ph", "pid", "tid"):
            if key not in event:
                problems.append(f"event without {key}: {event}")
    if len({event.get("pid") for event in events}) != 1:
        problems.append("the events name more than one process")
    named = {event["tid"]: event["args"]["name"] for event in events
             if event.get("ph") == "M" and event.get("name") == "thread_name"}
    slices = [event for event in events if event.get("ph") == "X"]
    markers = [event for event in events if event.get("ph") == "i"]
    for event in slices + markers:
        if event["tid"] not in named:
            problems.append(f"track {event['tid']} has no name")
    for tid, name in named.items():
        if name != ("runner" if tid == 0 else f"worker {tid}"):
            problems.append(f"track {tid} is named {name!r}")

    by_track = {}
    for event in slices:
        if event["ts"] < 0 or event["dur"] < 0:
            problems.append(f"a slice with a negative time: {event}")
        by_track.setdefault(event["tid"], []).append(event)
    for tid, track in by_track.items():
        for before, after in zip(track, track[1:]):
            if after["ts"] < before["ts"]:
                problems.append(f"track {tid}: {after['name']!r} written after {before['name']!r}"
                                f" began later")
            if before["ts"] + before["dur"] >= after["ts"]:
                problems.append(f"track {tid}: {before['name']!r} and {after['name']!r} touch")

    case_slices = {}
    for event in slices:
        if "args" not in event:
            continue
        if event["name"] in case_slices:
            problems.append(f"{event['name']!r} has more than one slice")
        case_slices[event["name"]] = event
    if sorted(case_slices) != sorted(results):
        problems.append(f"the cases with slices {sorted(case_slices)} are not the cases with "
                        f"results {sorted(results)}")
    for name, event in case_slices.items():
        outcome = event["args"].get("outcome")
        if name in results and outcome not in TRACE_OUTCOMES[results[name]]:
            problems.append(f"{name!r}: outcome {outcome!r}, reported {results[name]!r}")
        ran = event["args"].get("ran", True)
        if ran and event["tid"] == 0 or not ran and (event["tid"] != 0 or event["dur"] != 0):
            problems.append(f"{name!r} is on track {event['tid']} with ran={ran}: {event}")

    steps = {event["name"]: event for event in by_track.get(0, []) if "args" not in event}
    marks = {event["name"]: event for event in markers}
    if sorted(steps) != ["set-up and selection", "start-up"] or \
            not {"run start", "selection done"} <= set(marks):
        problems.append(f"the runner's steps are {sorted(steps)}, the markers {sorted(marks)}")
        return case_slices
    if any(marks[name].get("s") != "g" for name in ("run start", "selection done")):
        problems.append(f"the run's markers are not global: {markers}")
    start_up, set_up = steps["start-up"], steps["set-up and selection"]
    first_case = min((event["ts"] for event in case_slices.values()), default=None)
    moments = [start_up["ts"], start_up["ts"] + start_up["dur"], marks["run start"]["ts"],
               set_up["ts"], set_up["ts"] + set_up["dur"], marks["selection done"]["ts"]]
    # Set-up begins as start-up ends, written one unit (a nanosecond) later so as not to touch.
    if start_up["ts"] != 0 or moments[1] != moments[2] or \
            moments[3] - moments[2] != decimal.Decimal("0.001") or moments[4] != moments[5] or \
            (first_case is not None and first_case < moments[5]):
        problems.append(f"the start-up, set-up and markers are out of order: {moments}, first "
                        f"case at {first_case}")
    return case_slices


def check_outcomes_run(emulator, program, folder, problems):
    """Every outcome on four threads: the two sleeping cases run at once on two workers."""
    run = run_program(emulator, program, ["--test-threads", "4"], folder, "trace.json")
    results = reported_results(run.stdout)
    if run.returncode != 101 or len(results) != 15:
        problems.append(f"the run ended with {run.returncode} and {len(results)} results:\n"
                        f"{run.stderr.decode(errors='replace')}")
    with open(os.path.join(folder, "trace.json"), encoding="utf-8") as trace:
        slices = check_document(trace.read(), results, problems)
    short, long = slices.get("sleeps_0_7_s"), slices.get("sleeps_1_1_s")
    if short is None or long is None:
        return
    if short["dur"] < 700_000 or long["dur"] < 1_100_000:
        problems.append(f"the sleeping cases lasted {short['dur']} and {long['dur']} µs")
    overlap = min(short["ts"] + short["dur"], long["ts"] + long["dur"]) - \
        max(short["ts"], long["ts"])
    if short["tid"] == long["tid"] or overlap <= 0:
        problems.append(f"the sleeping cases did not run at once on two workers: {short} {long}")
    if {slices[name]["args"]["outcome"] for name in ("ignored_plain", "ignored_with_reason")} != \
            {"ignored"} or slices["failing_after_output"]["args"]["outcome"] != "failed":
        problems.append(f"wrong outcomes: {slices}")


def check_retries_run(emulator, program, folder, problems):
    """Flaky cases, a skip on a second try and a crash on one, after which the run goes on in a
    new process: each case one slice, with its tries."""
    run = run_program(emulator, program, ["--test-threads", "4"], folder, "trace.json",
                      settings={"TESTRUN_RETRIES": "1"})
    events = reported_events(run.stdout)
    if run.returncode != 101 or events.get("crashes_on_its_second_try", {}).get("event") != \
            "failed" or not any("flaky" in event for event in events.values()):
        problems.append(f"the run ended with {run.returncode} and results {events}:\n"
                        f"{run.stderr.decode(errors='replace')}")
    with open(os.path.join(folder, "trace.json"), encoding="utf-8") as trace:
        slices = check_document(trace.read(), reported_results(run.stdout), problems)
    for name, event in events.items():
        tries = slices.get(name, {}).get("args", {}).get("tries", 1)
        if "flaky" in event and tries != event["flaky"] + 1:
            problems.append(f"{name!r}: {tries} tries in the timeline, reported {event}")


def check_crash_run(emulator, program, folder, problems):
    """A crash ends the run while another case sleeps: the trace is complete all the same."""
    run = run_program(
        emulator, program,
        ["--test-threads", "4", "--exact", "a_passes", "crash_aborts", "sleeps_for_a_minute",
         "z_passes"], folder, "trace.json")
    results = reported_results(run.stdout)
    if run.returncode != 101 or results.get("crash_aborts") != "failed":
        problems.append(f"the crash run ended with {run.returncode} and results {results}")
    with open(os.path.join(folder, "trace.json"), encoding="utf-8") as trace:
        slices = check_document(trace.read(), results, problems)
    crashed = slices.get("crash_aborts")
    if crashed is None or crashed["tid"] == 0:
        problems.append(f"the crashed case is not on a worker's track: {crashed}")
    if [name for name in os.listdir(folder) if name.endswith(".tmp")]:
        problems.append(f"a temporary file was left: {os.listdir(folder)}")


def check_paths(emulator, program, folder, problems):
    """The trace path given in hostile ways: refused before the run, or written where it leads."""
    windows = bool(emulator)
    refused = [  # (setting, text of the error line elsewhere, on Windows)
        (os.path.join(folder, "missing", "trace.json"), "No such file or directory",
         "Path not found"),
        (folder, "Is a directory", "Access denied"),
        ("", "TESTRUN_TRACE_FILE is ``, should be the path of a file.",
         "TESTRUN_TRACE_FILE is ``, should be the path of a file."),
    ]
    for setting, posix_error, windows_error in refused:
        run = run_program(emulator, program, ["passing"], folder, setting)
        stderr = run.stderr.decode(errors="replace")
        error = windows_error if windows else posix_error
        if run.returncode != 101 or error not in stderr or b'"started"' in run.stdout:
            problems.append(f"TESTRUN_TRACE_FILE={setting!r}: status {run.returncode}, "
                            f"standard error {stderr!r}, the run started: "
                            f"{b'started' in run.stdout}")
    # The JUnit file at the same path: each report has a temporary file of its own, and the
    # timeline, complete last, is what the file holds.
    run = run_program(emulator, program, ["passing"], folder, "both.xml", junit_file="both.xml")
    if run.returncode != 0:
        problems.append(f"the trace and the JUnit file at one path: status {run.returncode}, "
                        f"{run.stderr.decode(errors='replace')!r}")
    else:
        with open(os.path.join(folder, "both.xml"), encoding="utf-8") as trace:
            check_document(trace.read(), reported_results(run.stdout), problems)
    if emulator or os.name != "posix":
        return
    written = [  # (setting, prepare the folder, the file to read the trace from)
        ("old.json", lambda: open(os.path.join(folder, "old.json"), "w").write("old"), "old.json"),
        ("link.json", lambda: os.symlink("target.json", os.path.join(folder, "link.json")),
         "target.json"),
    ]
    for setting, prepare, read_from in written:
        prepare()
        run = run_program(emulator, program, ["passing"], folder, setting)
        with open(os.path.join(folder, read_from), encoding="utf-8") as trace:
            check_document(trace.read(), reported_results(run.stdout), problems)
    if not os.path.islink(os.path.join(folder, "link.json")):
        problems.append("the link to the trace file was replaced")
    fifo = os.path.join(folder, "trace.fifo")
    os.mkfifo(fifo)
    read = {}
    reader = threading.Thread(target=lambda: read.setdefault("text", open(fifo).read()))
    reader.start()
    run = run_program(emulator, program, ["passing"], folder, fifo)
    reader.join(timeout=60)
    check_document(read.get("text", ""), reported_results(run.stdout), problems)
    leftovers = [name for name in os.listdir(folder) if name.endswith(".tmp")]
    if leftovers:
        problems.append(f"temporary files were left: {leftovers}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True,
                        choices=["outcomes", "crash", "retries", "paths"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--viewers", action="store_true")
    parser.add_argument("--emulator", action="append", default=[])
    arguments = parser.parse_args()
    checks = {"outcomes": check_outcomes_run, "crash": check_crash_run,
              "retries": check_retries_run, "paths": check_paths}
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        checks[arguments.run](arguments.emulator, arguments.program, folder, problems)
        if arguments.viewers and os.path.exists(os.path.join(folder, "trace.json")):
            check_in_viewers(os.path.join(folder, "trace.json"), problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
