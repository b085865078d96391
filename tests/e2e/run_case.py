#!/usr/bin/env python3
"""Runs one test program from outside and compares what it did with what is expected.

Standard output and standard error are compared byte for byte with golden files, or searched
for the texts expected, after elapsed times are masked; the exit status must match. With E2E_UPDATE=1 the golden files are written.
"""

import argparse
import decimal
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

EMPTY_ARGUMENT = "<empty>"
# The golden name of an output or file expected to be empty, which has no golden file.
EMPTY_GOLDEN = "EMPTY"
# What a case that got no result of its own is told as, when the run ended early.
NOT_RUN_MESSAGE = "not run: the run ended early"
# Everything after this word on the harness's own command line is an argument of the program,
# taken as it stands ("--" and words starting with "-" included).
PROGRAM_ARGUMENTS_MARK = "--"

# A source path relative to the workspace root, as failure reports and listings show it: at a
# word's start, or right after a line break written as the escape \n in a JSON string.
PATH_START = r"(?:(?<![A-Za-z0-9_])|(?<=\\n))"
SOURCE_PATH = re.compile(
    PATH_START + r"(?:bench|crates|examples|runner|tests)(?:/[A-Za-z0-9_.-]+)+\.(?:cpp|hpp|h)\b")
WINDOWS_SOURCE_PATH = re.compile(
    PATH_START +
    r"(?:bench|crates|examples|runner|tests)(?:(?:\\\\|\\)[A-Za-z0-9_.-]+)+\.(?:cpp|hpp|h)\b")

# Elapsed times differ from run to run; everything else must be exact.
MASKS = [
    (re.compile(rb"finished in \d+\.\d\ds"), b"finished in X.XXs"),
    (re.compile(rb"<\d+\.\d{3}s>"), b"<X.XXXs>"),
    (re.compile(rb'"exec_time": [0-9.]+'), b'"exec_time": X'),
    (re.compile(rb' time="[0-9.]+"'), b' time="X"'),
]

RUNNER_SETTINGS_PREFIX = "TESTRUN_"
# What an engine that runs the program may set; a case sets them itself when it needs them.
ENGINE_SETTINGS = {"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
                   "XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "TESTBRIDGE_TEST_ONLY"}
# What a CI sets in every job, and the runner reads: the harness itself may run on such a CI.
CI_SETTINGS = {"GITHUB_ACTIONS"}


def mask(data: bytes) -> bytes:
    for pattern, replacement in MASKS:
        data = pattern.sub(replacement, data)
    return data


def windows_source_paths(text, in_json):
    """The text with its source paths in the form a Windows build records them: backslashes,
    written as two inside JSON strings."""
    separator = "\\\\" if in_json else "\\"
    return SOURCE_PATH.sub(lambda match: match.group(0).replace("/", separator), text)


def posix_source_paths(text):
    """The text with the source paths of a Windows build turned back into forward slashes."""
    return WINDOWS_SOURCE_PATH.sub(
        lambda match: match.group(0).replace("\\\\", "/").replace("\\", "/"), text)


def parse_arguments(words):
    """The harness's options, and the program's arguments after PROGRAM_ARGUMENTS_MARK."""
    if PROGRAM_ARGUMENTS_MARK in words:
        mark = words.index(PROGRAM_ARGUMENTS_MARK)
        words, program_arguments = words[:mark], words[mark + 1:]
    else:
        program_arguments = []
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--golden-dir", required=True)
    parser.add_argument("--arg", action="append", default=[])
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--status", type=int, default=0)
    parser.add_argument("--stdout", help=f"GOLDEN, or {EMPTY_GOLDEN} for no output at all")
    parser.add_argument("--stderr", help=f"GOLDEN, or {EMPTY_GOLDEN} for no output at all")
    parser.add_argument("--stdout-contains", action="append", default=[])
    parser.add_argument("--stderr-contains", action="append", default=[])
    parser.add_argument("--stdout-target", choices=["pipe", "full", "closed"], default="pipe")
    parser.add_argument("--check", action="append", default=[],
                        choices=["json", "junit", "capture"])
    parser.add_argument("--limit", action="append", default=[],
                        help="NAME=BYTES: a resource limit of the program (AS, STACK)")
    parser.add_argument("--file", action="append", default=[],
                        help="PATH=GOLDEN: a file the program writes, relative to the "
                             "temporary folder it runs in, compared with a golden file "
                             f"({EMPTY_GOLDEN}: the file is empty)")
    parser.add_argument("--absent", action="append", default=[],
                        help="PATH: a file that must not exist after the program ends, "
                             "relative to the temporary folder it runs in")
    parser.add_argument("--interrupt",
                        help="SIGNAL: sent to the program once it has created the file "
                             f"{INTERRUPT_MARK} in the temporary folder it runs in")
    parser.add_argument("--captured-bytes", type=int,
                        help="JSON output: the captured output of the results and the stray "
                             "output of the suite line hold this many bytes together")
    parser.add_argument("--windows-paths", action="store_true",
                        help="the program is a Windows build: source paths in the expected "
                             "texts are compared in backslash form")
    options = parser.parse_args(words)
    options.arg = options.arg + program_arguments
    return options


def environment(settings):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(RUNNER_SETTINGS_PREFIX) and k not in ENGINE_SETTINGS
           and k not in CI_SETTINGS}
    for setting in settings:
        name, _, value = setting.partition("=")
        env[name] = value
    return env


def argument_value(argument):
    return "" if argument == EMPTY_ARGUMENT else argument


def resource_limits(limits):
    """A function that sets the limits in the child before it starts the program."""
    if not limits:
        return None
    import resource
    pairs = [(getattr(resource, "RLIMIT_" + name), int(value))
             for name, _, value in (limit.partition("=") for limit in limits)]

    def apply():
        for which, value in pairs:
            resource.setrlimit(which, (value, value))
    return apply


# The file a case creates to say it is running and may be interrupted now.
INTERRUPT_MARK = "interrupt-me"
# How long the harness waits for the mark, and then for the program to end: bounds on a hang,
# not speed targets.
INTERRUPT_PATIENCE_SECONDS = 60


def run_and_interrupt(command, env, cwd, signal_name, preexec):
    """Runs the program, sends it the signal once it has created the mark, and returns its
    status and output. A background job inherits SIGINT ignored; the program gets the
    default action of every signal sent, as from a terminal."""
    import signal
    import time
    number = getattr(signal, signal_name)

    def start():
        signal.signal(number, signal.SIG_DFL)
        if preexec is not None:
            preexec()

    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   env=env, cwd=cwd, preexec_fn=start)
        mark = os.path.join(cwd, INTERRUPT_MARK)
        deadline = time.monotonic() + INTERRUPT_PATIENCE_SECONDS
        while not os.path.exists(mark) and process.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.02)
        if process.poll() is None:
            process.send_signal(number)
        try:
            status = process.wait(timeout=INTERRUPT_PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


def run(options, cwd=None):
    arguments = [argument_value(a) for a in options.arg]
    command = options.emulator + [options.program] + arguments
    env = environment(options.env)
    limits = resource_limits(options.limit)
    if options.interrupt:
        return run_and_interrupt(command, env, cwd, options.interrupt, limits)
    if options.stdout_target == "full":
        with open("/dev/full", "wb") as full:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=full,
                                  stderr=subprocess.PIPE, env=env, check=False, cwd=cwd,
                          preexec_fn=limits)
        return done.returncode, b"", done.stderr
    if options.stdout_target == "closed":
        read_end, write_end = os.pipe()
        os.close(read_end)
        with tempfile.TemporaryFile() as err:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=write_end,
                                  stderr=err, env=env, check=False, cwd=cwd,
                                  preexec_fn=limits)
            os.close(write_end)
            err.seek(0)
            return done.returncode, b"", err.read()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, check=False, cwd=cwd,
                          preexec_fn=limits)
    return done.returncode, done.stdout, done.stderr


def run_and_read_files(options, problems):
    """Runs the program; with --file or --absent, in a fresh folder whose named files are read
    (or must be missing) after."""
    if not options.file and not options.absent and not options.interrupt:
        return run(options) + ({},)
    with tempfile.TemporaryDirectory() as folder:
        status, stdout, stderr = run(options, cwd=folder)
        for path in options.absent:
            if os.path.lexists(os.path.join(folder, path)):
                problems.append(f"the program left {path} behind")
        files = {}
        for request in options.file:
            path, _, golden = request.partition("=")
            try:
                with open(os.path.join(folder, path), "rb") as written:
                    files[path] = (written.read(), golden)
            except OSError as error:
                problems.append(f"the program did not write {path}: {error}")
        return status, stdout, stderr, files


BLOCK_HEADER = re.compile(rb"^---- (.+) stdout ----$")


def check_captured_blocks(stdout, problems):
    """Each captured block of the successes section holds exactly the lines its own case
    printed, "{name}: {i}" for i counting up from 0, every block as many as the others, and
    every passed case has a block."""
    text = stdout.decode("utf-8")
    passed = set(re.findall(r"^test (\S+) \.\.\. ok$", text, flags=re.MULTILINE))
    sections = text.split("\nsuccesses:\n")
    if len(sections) < 3:
        problems.append("capture: no successes section")
        return
    blocks = {}
    name = None
    for line in sections[1].split("\n"):
        header = BLOCK_HEADER.match(line.encode("utf-8"))
        if header:
            name = header.group(1).decode("utf-8")
            blocks[name] = []
        elif name is not None and line:
            blocks[name].append(line)
    if set(blocks) != passed or not blocks:
        problems.append(f"capture: blocks for {sorted(blocks)}, passed cases {sorted(passed)}")
    if len({len(lines) for lines in blocks.values()}) > 1:
        problems.append("capture: the blocks hold different numbers of lines: " +
                        ", ".join(f"{name} {len(lines)}" for name, lines in blocks.items()))
    for name, lines in blocks.items():
        expected = [f"{name}: {i}" for i in range(len(lines))]
        if lines != expected:
            wrong = next(i for i, (a, b) in enumerate(zip(lines, expected)) if a != b)
            problems.append(f"capture: block of {name} has {lines[wrong]!r} at line {wrong}, "
                            f"expected {expected[wrong]!r}")


def compare(label, actual, golden_name, golden_dir, problems, windows_paths=None):
    """windows_paths: None, or whether the golden text is JSON, whose source paths are then
    compared in the backslash form of a Windows build."""
    if golden_name == EMPTY_GOLDEN:
        if actual:
            problems.append(f"{label} is not empty:\n{actual.decode('utf-8', 'replace')}")
        return
    path = os.path.join(golden_dir, golden_name)
    actual = mask(actual)
    if os.environ.get("E2E_UPDATE") == "1":
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if windows_paths is not None:
            actual = posix_source_paths(actual.decode("utf-8", "surrogateescape")).encode(
                "utf-8", "surrogateescape")
        with open(path, "wb") as golden:
            golden.write(actual)
        return
    try:
        with open(path, "rb") as golden:
            expected = golden.read()
    except OSError as error:
        problems.append(f"{label}: cannot read golden file {path}: {error}")
        return
    if windows_paths is not None:
        expected = windows_source_paths(expected.decode("utf-8", "surrogateescape"),
                                        windows_paths).encode("utf-8", "surrogateescape")
    if actual != expected:
        problems.append(f"{label} differs from {golden_name}:\n--- expected\n"
                        f"{expected.decode('utf-8', 'replace')}\n--- actual\n"
                        f"{actual.decode('utf-8', 'replace')}")


# The members of every JSON event line, in the order written; optional members follow.
JSON_LINE_SHAPES = {
    ("suite", "discovery"): (["type", "event"], []),
    ("suite", "completed"): (["type", "event", "tests", "benchmarks", "total", "ignored"], []),
    ("suite", "started"): (["type", "event", "test_count"], ["shuffle_seed"]),
    ("suite", "ok"): (["type", "event", "passed", "failed", "ignored", "measured",
                       "filtered_out"], ["not_run", "flaky", "exec_time", "stdout"]),
    ("suite", "failed"): (["type", "event", "passed", "failed", "ignored", "measured",
                           "filtered_out"], ["not_run", "flaky", "failed_outside_the_tests",
                                             "exec_time", "stdout"]),
    ("entry", "discovered"): (["type", "event", "name", "ignore", "ignore_message",
                               "source_path", "start_line", "start_col", "end_line",
                               "end_col"], ["tags"]),
    ("test", "started"): (["type", "event", "name"], []),
    ("test", "timeout"): (["type", "event", "name"], []),
    ("test", "result"): (["type", "name", "event"],
                         ["exec_time", "stdout", "reason", "message", "flaky"]),
}

JSON_ESCAPES = {0x22: b'\\"', 0x5C: b"\\\\", 0x08: b"\\b", 0x09: b"\\t", 0x0A: b"\\n",
                0x0C: b"\\f", 0x0D: b"\\r"}


class JsonNumber(str):
    """A number as written, so that its form can be checked."""


def json_string_text(text):
    """The writer's escaping, byte by byte, of a string that the parser gave back."""
    out = bytearray()
    for byte in text.encode("utf-8", "surrogatepass"):
        if byte in JSON_ESCAPES:
            out += JSON_ESCAPES[byte]
        elif byte < 0x20 or byte == 0x7F:
            out += f"\\u{byte:04x}".encode("ascii")
        else:
            out.append(byte)
    return out.decode("utf-8", "surrogatepass")


def json_value_text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, JsonNumber):
        return str(value)
    if isinstance(value, str):
        return '"' + json_string_text(value) + '"'
    if isinstance(value, list):
        return "[" + ", ".join(json_value_text(item) for item in value) + "]"
    raise ValueError(f"unexpected value {value!r}")


def json_shape_problem(value):
    """Why the members of a parsed line are not in a known shape, or None."""
    kind = value.get("type")
    event = value.get("event")
    if kind in ("test", "benchmark") and event == "discovered":
        key = ("entry", "discovered")
    elif kind == "test" and event in ("ok", "failed", "ignored"):
        key = ("test", "result")
    else:
        key = (kind, event)
    if key not in JSON_LINE_SHAPES:
        return f"unknown event {kind!r}/{event!r}"
    required, optional = JSON_LINE_SHAPES[key]
    names = list(value)
    if names[:len(required)] != required:
        return f"members {names} do not start with {required}"
    rest = names[len(required):]
    position = 0
    for name in rest:
        while position < len(optional) and name not in optional[position].split("|"):
            position += 1
        if position == len(optional):
            return f"member {name!r} is unexpected or out of order in {names}"
        position += 1
    return None


def json_number_problem(name, raw):
    if name == "exec_time":
        if not re.fullmatch(r"\d+(\.\d*[1-9])?", raw):
            return f"{name} {raw} is not a plain decimal without trailing zeros"
        shortest = format(decimal.Decimal(repr(float(raw))), "f")
        if "." in shortest:
            shortest = shortest.rstrip("0").rstrip(".")
        if raw != shortest:
            return f"{name} {raw} is not the shortest form {shortest}"
    elif not re.fullmatch(r"0|[1-9]\d*", raw):
        return f"{name} {raw} is not an unsigned decimal"
    return None


def check_json_run(events, problems):
    """The events of a run agree with each other and with the suite line."""
    first, last = events[0], events[-1]
    if first.get("type") != "suite" or first.get("event") != "started":
        problems.append("json: a run does not begin with the suite's started line")
        return
    if last.get("type") != "suite" or last.get("event") not in ("ok", "failed"):
        problems.append("json: a run does not end with the suite line")
        return
    running, results, timed_out = set(), {}, set()
    for value in events[1:-1]:
        name, event = value.get("name"), value.get("event")
        if value.get("type") != "test":
            problems.append(f"json: unexpected line inside a run: {value}")
        elif event == "started":
            if name in running or name in results:
                problems.append(f"json: {name!r} started twice")
            running.add(name)
        elif event == "timeout":
            if name not in running or name in timed_out:
                problems.append(f"json: unexpected timeout line for {name!r}")
            timed_out.add(name)
        else:
            if name not in running:
                problems.append(f"json: result of {name!r}, which was not started or running")
            running.discard(name)
            results[name] = value
            if event == "ignored" and "exec_time" in value:
                problems.append(f"json: ignored test {name!r} carries an execution time")
            if "reason" in value and value["reason"] != "time limit exceeded":
                problems.append(f"json: {name!r} has an unknown reason {value['reason']!r}")
            # A case that passed after failed tries counts them; one that failed every try
            # ends its message with the count.
            if "flaky" in value and (event != "ok" or int(value["flaky"]) < 1):
                problems.append(f"json: {name!r} is flaky {value['flaky']} as {event!r}")
            tries = re.search(r"failed (\d+) of (\d+) tries$", value.get("message", ""))
            if tries and (event != "failed" or tries[1] != tries[2] or int(tries[1]) < 2):
                problems.append(f"json: {name!r} says {tries[0]!r} as {event!r}")
    # A case that started and got no result of its own when the run ended early (--fail-fast)
    # is told as not run, as the cases never started are counted.
    started_not_run = {name for name, v in results.items()
                       if v["event"] == "ignored" and v.get("message") == NOT_RUN_MESSAGE}
    for name in started_not_run:
        del results[name]
    counts = {event: sum(1 for v in results.values() if v["event"] == event)
              for event in ("ok", "failed", "ignored")}
    for member, event in (("passed", "ok"), ("failed", "failed"), ("ignored", "ignored")):
        if int(last[member]) != counts[event]:
            problems.append(f"json: the suite line has {member} {last[member]}, "
                            f"but {counts[event]} result lines have event {event!r}")
    flaky = sum(1 for v in results.values() if "flaky" in v)
    if int(last.get("flaky", 0)) != flaky or last.get("flaky") == "0":
        problems.append(f"json: the suite line has flaky {last.get('flaky')}, "
                        f"but {flaky} result lines are flaky")
    # A crash or an exit no case is blamed for fails the run itself.
    outside = last.get("failed_outside_the_tests") is True
    expected_event = "ok" if counts["failed"] == 0 and not outside else "failed"
    if last["event"] != expected_event:
        problems.append(f"json: the suite event is {last['event']!r}, expected {expected_event!r}")
    reported = len(results) + int(last["measured"])
    if "not_run" in last:
        # A run ended by a crash or an exit: every started test has its result, and the rest
        # are counted as not run.
        if (counts["failed"] == 0 and not outside) or int(last["not_run"]) == 0:
            problems.append("json: not_run without a failure, or zero")
        if reported + int(last["not_run"]) != int(first["test_count"]):
            problems.append(f"json: {reported} results and {last['not_run']} not run for "
                            f"test_count {first['test_count']}")
        if running:
            problems.append(f"json: started tests without a result: {sorted(running)}")
        return
    # Only a run stopped at a failure may leave tests unreported.
    complete = reported == int(first["test_count"])
    if not complete and (counts["failed"] == 0 or reported > int(first["test_count"])):
        problems.append(f"json: {reported} results reported for test_count {first['test_count']}")
    if complete and running:
        problems.append(f"json: started tests without a result: {sorted(running)}")


def check_json_listing(events, problems):
    """The discovered lines agree with the completed line."""
    if events[-1].get("event") != "completed":
        problems.append("json: a listing does not end with the completed line")
        return
    entries = events[1:-1]
    last = events[-1]
    if any(value.get("event") != "discovered" for value in entries):
        problems.append("json: a listing holds a line other than discovered entries")
        return
    counted = {
        "tests": sum(1 for v in entries if v["type"] == "test"),
        "benchmarks": sum(1 for v in entries if v["type"] == "benchmark"),
        "ignored": sum(1 for v in entries if v["ignore"]),
    }
    counted["total"] = counted["tests"] + counted["benchmarks"]
    for member, count in counted.items():
        if int(last[member]) != count:
            problems.append(f"json: the completed line has {member} {last[member]}, "
                            f"but the listing shows {count}")


def check_json_lines(stdout, problems):
    try:
        text = stdout.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"json: output is not UTF-8: {error}")
        return
    if not text.endswith("\n"):
        problems.append("json: output does not end with a line break")
    # Only "\n" ends a line; other line separators may stand inside strings.
    lines = text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")
    decoder = json.JSONDecoder(parse_int=JsonNumber, parse_float=JsonNumber,
                               parse_constant=lambda name: None)
    events = []
    for number, line in enumerate(lines, start=1):
        try:
            value = decoder.decode(line)
        except json.JSONDecodeError as error:
            problems.append(f"json: line {number} does not parse: {error}: {line!r}")
            continue
        if not isinstance(value, dict) or "type" not in value:
            problems.append(f"json: line {number} is not an event object: {line!r}")
            continue
        shape_problem = json_shape_problem(value)
        if shape_problem:
            problems.append(f"json: line {number}: {shape_problem}")
            continue
        for name, member in value.items():
            if isinstance(member, JsonNumber):
                number_problem = json_number_problem(name, member)
                if number_problem:
                    problems.append(f"json: line {number}: {number_problem}")
        try:
            written = "{ " + ", ".join(f"{json_value_text(name)}: {json_value_text(member)}"
                                       for name, member in value.items()) + " }"
        except ValueError as error:
            problems.append(f"json: line {number}: {error}")
            continue
        if written != line:
            problems.append(f"json: line {number} is not written in the expected form:\n"
                            f"  written  {line!r}\n  expected {written!r}")
        events.append(value)
    if not events or len(events) != len(lines):
        return
    if events[0].get("event") == "discovery":
        check_json_listing(events, problems)
    else:
        check_json_run(events, problems)


STRAY_HEADER = re.compile(r"^---- written while .* ----\n", flags=re.MULTILINE)


def check_captured_bytes(stdout, expected, problems):
    """Nothing written was lost or written twice: the bytes of every result's stdout member and
    of the stray blocks of the suite line (headers and the line break after each block left
    out) add up to what the cases wrote."""
    total = 0
    for line in stdout.decode("utf-8", "replace").splitlines():
        try:
            value = json.loads(line)
        except json.JSONDecodeError:
            continue
        text = value.get("stdout", "")
        if value.get("type") == "suite" and text:
            blocks = STRAY_HEADER.split(text)
            if blocks[0] != "" or any(not block.endswith("\n") for block in blocks[1:]):
                problems.append(f"stray output is not in blocks: {text[:200]!r}")
            text = "".join(block[:-1] for block in blocks[1:])
        total += len(text.encode("utf-8"))
    if total != expected:
        problems.append(f"captured bytes: {total}, expected {expected}")


JUNIT_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'


def check_junit_document(stdout, problems):
    try:
        text = stdout.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"junit: output is not UTF-8: {error}")
        return
    if text.count("\n") != 1 or not text.endswith("\n") or "\r" in text:
        problems.append("junit: the document is not one line ended by a line break")
    if not text.startswith(JUNIT_DECLARATION + "<testsuites>"):
        problems.append("junit: the document does not begin with the declaration and testsuites")
    if shutil.which("xmllint"):
        linted = subprocess.run(["xmllint", "--noout", "-"], input=stdout,
                                capture_output=True, check=False)
        if linted.returncode != 0:
            problems.append("junit: xmllint refuses the document:\n"
                            + linted.stderr.decode("utf-8", "replace"))
    try:
        root = ElementTree.fromstring(text.encode("utf-8"))
    except ElementTree.ParseError as error:
        problems.append(f"junit: the document does not parse: {error}")
        return
    if root.tag != "testsuites" or len(root) != 1 or root[0].tag != "testsuite":
        problems.append("junit: the root is not testsuites holding one testsuite")
        return
    suite = root[0]
    # errors="1": a crash or an exit no testcase is blamed for failed the run.
    if suite.get("errors") not in ("0", "1"):
        problems.append(f"junit: testsuite errors={suite.get('errors')!r}")
    fixed = {"name": "test", "package": "test", "id": "0"}
    for attribute, value in fixed.items():
        if suite.get(attribute) != value:
            problems.append(f"junit: testsuite {attribute}={suite.get(attribute)!r}, "
                            f"expected {value!r}")
    children = list(suite)
    tail = [child.tag for child in children[-2:]]
    # The suite's system-out holds the output of no single test, when there was any.
    if (tail != ["system-out", "system-err"] or any(len(c) for c in children[-2:])
            or children[-1].text or children[-2].text == ""):
        problems.append("junit: the testsuite does not end with system-out and an empty "
                        "system-err")
    cases = children[:-2]
    failures = 0
    not_run = 0
    skipped = 0
    for case in cases:
        label = f"junit: testcase {case.get('name')!r}"
        if case.tag != "testcase":
            problems.append(f"junit: unexpected element {case.tag} in the testsuite")
            continue
        if list(case.attrib) != ["classname", "name", "time"]:
            problems.append(f"{label} has attributes {list(case.attrib)}")
        if not re.fullmatch(r"\d+(\.\d+)?", case.get("time", "")):
            problems.append(f"{label} has time {case.get('time')!r}")
        tags = [child.tag for child in case]
        # A case that passed after failed tries holds one flakyFailure per failed try first.
        flaky = [child for child in case if child.tag == "flakyFailure"]
        if tags[:len(flaky)] != ["flakyFailure"] * len(flaky):
            problems.append(f"{label} holds {tags}")
            continue
        tags = tags[len(flaky):]
        if tags not in ([], ["system-out"], ["failure"], ["failure", "system-out"], ["skipped"],
                        ["skipped", "system-out"]) or (flaky and tags not in ([], ["system-out"])):
            problems.append(f"{label} holds {tags}")
            continue
        for element in flaky:
            # A failed check's message, and every failure with its position as the text; or a
            # try that reached its critical time.
            if list(element.attrib) != ["message", "type"] or len(element):
                problems.append(f"{label} has an unexpected flakyFailure element")
            elif element.get("type") == "assert":
                if not element.text or not re.match(
                        r"[^\n]+:\d+:\d+: " + re.escape(element.get("message")), element.text):
                    problems.append(f"{label} has a flakyFailure whose text does not list "
                                    "its failures")
            elif element.get("type") != "timeout" or element.text or (
                    element.get("message") != "time limit exceeded"):
                problems.append(f"{label} has an unexpected flakyFailure element")
        if tags and tags[0] == "skipped":
            # Ignored, skipped as it ran (with the reason, when there is one), or never started
            # because a crash or an exit ended the run.
            skipped += 1
            skip = case[0]
            if list(skip.attrib) not in ([], ["message"]) or len(skip) or skip.text:
                problems.append(f"{label} has an unexpected skipped element")
            elif skip.get("message") == NOT_RUN_MESSAGE:
                not_run += 1
                if case.get("time") != "0" or len(tags) > 1:
                    problems.append(f"{label} was not run but has a time or output")
        if tags and tags[0] == "failure":
            failures += 1
            failure = case[0]
            kind = failure.get("type")
            # A case that failed at a check or an exception lists each failure, with its
            # position, as the element's text; the first one's first line is the message.
            listed = failure.text is not None and "message" in failure.attrib
            if listed and ("\n" in failure.get("message") or not re.match(
                    r"[^\n]+:\d+:\d+: " + re.escape(failure.get("message")), failure.text)):
                problems.append(f"{label} lists failed checks that do not begin with its message")
            if kind == "assert" and not failure.get("message"):
                problems.append(f"{label} has a failure without a message")
            if kind not in ("assert", "timeout") or len(failure) or (failure.text and not listed):
                problems.append(f"{label} has an unexpected failure element")
            # Past the time options' critical threshold: neither output nor a message, unless
            # every one of several tries reached the time. Stopped past its time limit: the
            # limit in the message, and what the case wrote so far.
            stopped = failure.get("message", "").startswith("the test did not finish within ")
            every_try = re.fullmatch(r"failed (\d+) of \1 tries", failure.get("message", ""))
            if kind == "timeout" and not stopped and (len(tags) > 1 or (
                    "message" in failure.attrib and not every_try)):
                problems.append(f"{label} reports a timeout with output or a message")
        for child in case:
            if child.tag == "system-out" and not child.text:
                problems.append(f"{label} has an empty system-out")
    if suite.get("failures") != str(failures):
        problems.append(f"junit: failures={suite.get('failures')!r}, "
                        f"but {failures} testcases hold a failure")
    try:
        tests, skipped_attribute = int(suite.get("tests")), int(suite.get("skipped"))
    except (TypeError, ValueError):
        problems.append("junit: tests or skipped is not a number")
        return
    # Every case counted in tests has its element, and each one counted in skipped a skipped
    # element: ignored, skipped as it ran, or never started because the run ended early. Only
    # a run stopped at a failure (--fail-fast) may have fewer elements.
    if skipped != skipped_attribute or len(cases) > tests:
        problems.append(f"junit: {len(cases)} testcase elements ({skipped} skipped) for "
                        f"tests={tests} skipped={skipped_attribute}")
    elif (failures == 0 or not_run > 0) and len(cases) != tests:
        problems.append(f"junit: {len(cases)} testcase elements ({not_run} not run) for "
                        f"tests={tests} skipped={skipped_attribute}")
    if not_run > 0 and failures == 0 and suite.get("errors") != "1":
        problems.append("junit: cases not run without a failure that ended the run")


def main():
    options = parse_arguments(sys.argv[1:])
    problems = []
    status, stdout, stderr, files = run_and_read_files(options, problems)
    json_output = "json" in options.check

    def paths_form(golden_name, in_json):
        if not options.windows_paths:
            return None
        return in_json or golden_name.endswith(".json")

    def expected_text(text, in_json):
        return windows_source_paths(text, in_json) if options.windows_paths else text

    if status != options.status:
        problems.append(f"exit status {status}, expected {options.status}")
    if options.stdout:
        compare("standard output", stdout, options.stdout, options.golden_dir, problems,
                paths_form(options.stdout, json_output))
    if options.stderr:
        compare("standard error", stderr, options.stderr, options.golden_dir, problems,
                paths_form(options.stderr, False))
    # A text is found as it stands, or with times masked on both sides: time="0" in a text
    # stands for any time.
    def contains(output, text):
        return text in output or mask(text) in mask(output)

    for text in options.stdout_contains:
        text = expected_text(text, json_output)
        if not contains(stdout, text.encode("utf-8")):
            problems.append(f"standard output lacks {text!r}")
    for text in options.stderr_contains:
        text = expected_text(text, False)
        if not contains(stderr, text.encode("utf-8")):
            problems.append(f"standard error lacks {text!r}")
    if "json" in options.check:
        check_json_lines(stdout, problems)
    if "junit" in options.check:
        check_junit_document(stdout, problems)
    if "capture" in options.check:
        check_captured_blocks(stdout, problems)
    if options.captured_bytes is not None:
        check_captured_bytes(stdout, options.captured_bytes, problems)
    for path, (content, golden) in files.items():
        compare(f"file {path}", content, golden, options.golden_dir, problems,
                paths_form(golden, False))
    if problems:
        sys.stdout.write("command: " + " ".join([options.program] + options.arg) + "\n")
        sys.stdout.write("\n".join(problems) + "\n")
        sys.stdout.write("--- standard output\n" + stdout.decode("utf-8", "replace"))
        sys.stdout.write("\n--- standard error\n" + stderr.decode("utf-8", "replace") + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
