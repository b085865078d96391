#!/usr/bin/env python3
"""Compares what test cases cost to build: the same trivial cases written for our registration
macro, for our constant table, and for the peers installed from Debian's packages (doctest,
Catch2, GoogleTest), each compiled alone as one translation unit with the same flags. Prints
the CPU seconds and peak memory of the compiler for each, with the ratio to doctest, and the
time to link the largest program of ours and of GoogleTest.

CPU time (user + system of the compiler process) is reported rather than wall time, so that
another process on the machine disturbs the figures less; each figure is the best of the
repetitions.

usage: compare_build_times.py --include RUNNER_INCLUDE_DIR --library LIBTESTRUN.a
                              --main-library LIBTESTRUN_MAIN.a
                              [--counts 1 1000 10000] [--repetitions 3] [--compiler g++]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FLAGS = ["-std=c++20", "-O0", "-c"]
# GoogleTest takes minutes at the largest size; it is measured up to this many cases.
GTEST_LIMIT = 1000


def names(count):
    return [f"case_{i:05d}" for i in range(count)]


def ours_macro(count):
    lines = ['#include "testrun/testrun.hpp"', "", "namespace {", "volatile int sink = 0;",
             "}  // namespace"]
    lines += [f"TESTRUN_CASE({name}) {{ sink = sink + 1; }}" for name in names(count)]
    return lines


def ours_table(count):
    lines = ["#include <array>", '#include "testrun/testrun.hpp"', "", "namespace {",
             "volatile int sink = 0;"]
    for number, name in enumerate(names(count), start=len(lines) + 1):
        lines.append(f"void {name}() {{ sink = sink + 1; }} "
                     f"constexpr testrun::TestDescriptor {name}_row{{.name = \"{name}\", "
                     f".source_path = __FILE__, .start_line = {number}, .start_col = 6, "
                     f".end_line = {number}, .end_col = {6 + len(name)}, "
                     f".kind = testrun::TestKind::unit, "
                     f".function = testrun::test_fn<&{name}>()}};")
    lines.append(f"constexpr std::array<const testrun::TestDescriptor*, {count}> TABLE{{")
    lines += [f"    &{name}_row," for name in names(count)]
    lines += ["};", "}  // namespace", "",
              "int main() { testrun::run_registered_tests(TABLE); }"]
    return lines


def doctest(count):
    lines = ["#include <doctest/doctest.h>", "", "namespace {", "volatile int sink = 0;",
             "}  // namespace"]
    lines += [f'TEST_CASE("{name}") {{ sink = sink + 1; }}' for name in names(count)]
    return lines


def catch2(count):
    lines = ["#include <catch2/catch.hpp>", "", "namespace {", "volatile int sink = 0;",
             "}  // namespace"]
    lines += [f'TEST_CASE("{name}") {{ sink = sink + 1; }}' for name in names(count)]
    return lines


def gtest(count):
    lines = ["#include <gtest/gtest.h>", "", "namespace {", "volatile int sink = 0;",
             "}  // namespace"]
    lines += [f"TEST(Trivial, {name}) {{ sink = sink + 1; }}" for name in names(count)]
    return lines


def measured(command):
    """CPU seconds and peak resident kilobytes of one command, which must succeed."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed:\n{process.stderr.read().decode()}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def best_of(command, repetitions):
    runs = [measured(command) for _ in range(repetitions)]
    return min(seconds for seconds, _ in runs), min(memory for _, memory in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--include", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--main-library", required=True)
    parser.add_argument("--counts", type=int, nargs="+", default=[1, 1000, 10000])
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--compiler", default="g++")
    arguments = parser.parse_args()

    frameworks = [("ours, macro", ours_macro), ("ours, table", ours_table),
                  ("doctest", doctest), ("Catch2", catch2), ("GoogleTest", gtest)]
    headers = {"ours, macro": '#include "testrun/testrun.hpp"',
               "ours, table": '#include "testrun/testrun.hpp"',
               "doctest": "#include <doctest/doctest.h>", "Catch2": "#include <catch2/catch.hpp>",
               "GoogleTest": "#include <gtest/gtest.h>"}
    work = tempfile.mkdtemp(prefix="build-times-")
    results = {}
    header_only = {}
    try:
        includes = ["-I", arguments.include]
        for label, generate in frameworks:
            source = os.path.join(work, "header_only.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write(headers[label] + "\n")
            header_only[label] = best_of(
                [arguments.compiler, *FLAGS, *includes, source, "-o", source + ".o"],
                arguments.repetitions)
            for count in arguments.counts:
                if label == "GoogleTest" and count > GTEST_LIMIT:
                    continue
                source = os.path.join(work, f"{generate.__name__}_{count}.cpp")
                with open(source, "w", encoding="utf-8") as out:
                    out.write("\n".join(generate(count)) + "\n")
                results[(label, count)] = best_of(
                    [arguments.compiler, *FLAGS, *includes, source, "-o", source + ".o"],
                    arguments.repetitions)

        print(f"compile: {arguments.compiler} {' '.join(FLAGS)}, one translation unit, "
              f"best of {arguments.repetitions}; CPU seconds (peak MiB), ratio to doctest")
        columns = ["header only"] + [f"{count} cases" for count in arguments.counts]
        print(f"{'':<14}" + "".join(f"{column:>26}" for column in columns))
        for label, _ in frameworks:
            cells = []
            entries = [header_only[label]] + [results.get((label, count))
                                              for count in arguments.counts]
            baselines = [header_only["doctest"]] + [results.get(("doctest", count))
                                                    for count in arguments.counts]
            for entry, baseline in zip(entries, baselines):
                if entry is None:
                    cells.append("-")
                    continue
                seconds, memory = entry
                cells.append(f"{seconds:.2f}s ({memory / 1024:.0f}) {seconds / baseline[0]:.2f}x")
            print(f"{label:<14}" + "".join(f"{cell:>26}" for cell in cells))
        largest = max(arguments.counts)
        if ("ours, macro", largest) in results and ("ours, macro", 1) in results:
            growth = results[("ours, macro", largest)][0] / results[("ours, macro", 1000)][0] \
                if ("ours, macro", 1000) in results else None
            if growth is not None:
                print(f"ours, macro: {largest} cases cost {growth:.1f} times 1000")

        # Linking: our largest macro program against GoogleTest's largest program.
        links = []
        ours_object = os.path.join(work, f"ours_macro_{largest}.cpp.o")
        links.append(("ours, macro", largest,
                      [arguments.compiler, ours_object, arguments.main_library, arguments.library,
                       "-pthread", "-o",
                       os.path.join(work, "ours_program")]))
        gtest_count = max(count for count in arguments.counts if count <= GTEST_LIMIT)
        gtest_object = os.path.join(work, f"gtest_{gtest_count}.cpp.o")
        links.append(("GoogleTest", gtest_count,
                      [arguments.compiler, gtest_object, "-lgtest_main", "-lgtest", "-pthread",
                       "-o", os.path.join(work, "gtest_program")]))
        for label, count, command in links:
            if not os.path.exists(command[1]):
                continue
            seconds, memory = best_of(command, arguments.repetitions)
            print(f"link {label}, {count} cases: {seconds:.2f}s CPU ({memory / 1024:.0f} MiB)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
