#!/usr/bin/env python3
"""Compares what test cases cost to build: the same trivial cases written for our registration
macro, for our constant table, and for the peers installed from Debian's packages (doctest,
Catch2, GoogleTest), each compiled alone as one translation unit with the same flags. Prints
the CPU seconds and peak memory of the compiler for each, with the ratio to doctest, how much
10,000 cases cost against 1,000, and the time to link the largest program of ours and of
GoogleTest. With --baseline-* options, an earlier build of ours (its include folder and
libraries) is measured in the same series, as the "before" rows. A second table compares what
the forms of a case cost against doctest's nearest form: checks that go on (TESTRUN_EXPECT_EQ
against CHECK, all in one case; TESTRUN_EXPECT(a == b) against CHECK(a == b) likewise) and a
case per row (TESTRUN_CASE_EACH over an array against a SUBCASE per row in a loop over the same
array), at --form-counts rows or checks.

CPU time (user + system of the compiler process) is reported rather than wall time, so that
another process on the machine disturbs the figures less; each figure is the best of the
repetitions.

usage: compare_build_times.py --include RUNNER_INCLUDE_DIR --library LIBTESTRUN.a
                              --main-library LIBTESTRUN_MAIN.a
                              [--baseline-include DIR --baseline-library LIB
                               --baseline-main-library LIB]
                              [--counts 1 1000 10000] [--repetitions 3] [--compiler g++]
                              [--gtest-limit 1000] [--only WORD...]
                              [--form-counts 1000]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FLAGS = ["-std=c++20", "-O0", "-c"]


def names(count):
    return [f"case_{i:05d}" for i in range(count)]


def ours_macro(count):
    lines = ['#include "testrun/testrun.hpp"', "", "namespace {", "volatile int sink = 0;",
             "}  // namespace"]
    lines += [f"TESTRUN_CASE({name}) {{ sink = sink + 1; }}" for name in names(count)]
    return lines


def table_header(include):
    """The header a constant table needs: testrun/table.hpp, or the one header of builds that
    had no other."""
    if os.path.exists(os.path.join(include, "testrun", "table.hpp")):
        return '#include "testrun/table.hpp"'
    return '#include "testrun/testrun.hpp"'


def ours_table(count, header, body):
    lines = ["#include <array>", header, "", "namespace {", "volatile int sink = 0;"]
    for number, name in enumerate(names(count), start=len(lines) + 1):
        lines.append(f"void {name}() {{ sink = sink + 1; }} "
                     f"constexpr testrun::TestDescriptor {name}_row{{.name = \"{name}\", "
                     f".source_path = __FILE__, .start_line = {number}, .start_col = 6, "
                     f".end_line = {number}, .end_col = {6 + len(name)}, "
                     f".kind = testrun::TestKind::unit, "
                     f".function = {body.format(name=name)}}};")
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


def ours_expectations(count):
    lines = ['#include "testrun/testrun.hpp"', "", "namespace {", "volatile int sink = 0;",
             "}  // namespace", "", "TESTRUN_CASE(checks) {"]
    lines += [f"  TESTRUN_EXPECT_EQ(sink + {i}, {i});" for i in range(count)]
    return lines + ["}"]


def ours_expression_checks(count):
    lines = ['#include "testrun/testrun.hpp"', "", "namespace {", "volatile int sink = 0;",
             "}  // namespace", "", "TESTRUN_CASE(checks) {"]
    lines += [f"  TESTRUN_EXPECT(sink + {i} == {i});" for i in range(count)]
    return lines + ["}"]


def doctest_checks(count):
    lines = ["#include <doctest/doctest.h>", "", "namespace {", "volatile int sink = 0;",
             "}  // namespace", "", 'TEST_CASE("checks") {']
    lines += [f"  CHECK(sink + {i} == {i});" for i in range(count)]
    return lines + ["}"]


def row_table(count):
    return (["struct Row {", "  const char* label;", "  int value;", "};",
             "constexpr Row ROWS[] = {"] +
            [f'    {{"row_{i:05d}", {i}}},' for i in range(count)] + ["};"])


def ours_rows(count):
    lines = ['#include "testrun/testrun.hpp"', "", "namespace {", "volatile int sink = 0;",
             *row_table(count), "}  // namespace", ""]
    return lines + ["TESTRUN_CASE_EACH(rows, ROWS) {",
                    "  TESTRUN_EXPECT_EQ(sink + row.value, row.value);", "}"]


def doctest_rows(count):
    lines = ["#include <doctest/doctest.h>", "", "namespace {", "volatile int sink = 0;",
             *row_table(count), "}  // namespace", ""]
    return lines + ['TEST_CASE("rows") {', "  for (const Row& row : ROWS) {",
                    "    SUBCASE(row.label) {", "      CHECK(sink + row.value == row.value);",
                    "    }", "  }", "}"]


# (what is compared, our form, doctest's form)
FORMS = [("EXPECT_EQ against CHECK, in one case", ours_expectations, doctest_checks),
         ("EXPECT(a == b) against CHECK(a == b), in one case", ours_expression_checks,
          doctest_checks),
         ("CASE_EACH rows against SUBCASE rows", ours_rows, doctest_rows)]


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


def print_table(title, rows, counts, results, header_only):
    print(title)
    columns = ["header only"] + [f"{count} cases" for count in counts]
    print(f"{'':<22}" + "".join(f"{column:>24}" for column in columns))
    baselines = [header_only["doctest"]] + [results.get(("doctest", count)) for count in counts]
    for label in rows:
        cells = []
        entries = [header_only[label]] + [results.get((label, count)) for count in counts]
        for entry, baseline in zip(entries, baselines):
            if entry is None:
                cells.append("-")
                continue
            seconds, memory = entry
            cells.append(f"{seconds:.2f}s ({memory / 1024:.0f}) {seconds / baseline[0]:.2f}x")
        print(f"{label:<22}" + "".join(f"{cell:>24}" for cell in cells))
    if 1000 in counts and 10000 in counts:
        for label in rows:
            if (label, 1000) in results and (label, 10000) in results:
                growth = results[(label, 10000)][0] / results[(label, 1000)][0]
                print(f"{label}: 10000 cases cost {growth:.1f} times 1000")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--include", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--main-library", required=True)
    parser.add_argument("--baseline-include")
    parser.add_argument("--baseline-library")
    parser.add_argument("--baseline-main-library")
    parser.add_argument("--counts", type=int, nargs="+", default=[1, 1000, 10000])
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--compiler", default="g++")
    # GoogleTest takes minutes at the largest size; by default it is measured up to 1000 cases.
    parser.add_argument("--gtest-limit", type=int, default=1000)
    # Measures only the frameworks whose labels contain one of these words (doctest, the
    # baseline of the ratios, always).
    parser.add_argument("--only", nargs="+")
    # The rows or checks of the second table; none leaves it out.
    parser.add_argument("--form-counts", type=int, nargs="*", default=[1000])
    arguments = parser.parse_args()

    # (label, generator, include folder, header of the header-only unit)
    frameworks = [
        ("ours, macro", ours_macro, arguments.include, '#include "testrun/testrun.hpp"'),
        ("ours, table", lambda count: ours_table(count, table_header(arguments.include),
                                                  "&{name}"),
         arguments.include, table_header(arguments.include)),
    ]
    if arguments.baseline_include:
        frameworks += [
            ("before: ours, macro", ours_macro, arguments.baseline_include,
             '#include "testrun/testrun.hpp"'),
            ("before: ours, table",
             lambda count: ours_table(count, table_header(arguments.baseline_include),
                                      "testrun::test_fn<&{name}>()"),
             arguments.baseline_include, table_header(arguments.baseline_include)),
        ]
    frameworks += [
        ("doctest", doctest, None, "#include <doctest/doctest.h>"),
        ("Catch2", catch2, None, "#include <catch2/catch.hpp>"),
        ("GoogleTest", gtest, None, "#include <gtest/gtest.h>"),
    ]
    if arguments.only:
        frameworks = [entry for entry in frameworks
                      if entry[0] == "doctest" or any(word in entry[0] for word in arguments.only)]
    work = tempfile.mkdtemp(prefix="build-times-")
    results = {}
    header_only = {}
    objects = {}
    try:
        for number, (label, generate, include, header) in enumerate(frameworks):
            includes = ["-I", include] if include else []
            source = os.path.join(work, f"header_only_{number}.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write(header + "\n")
            header_only[label] = best_of(
                [arguments.compiler, *FLAGS, *includes, source, "-o", source + ".o"],
                arguments.repetitions)
            for count in arguments.counts:
                if label == "GoogleTest" and count > arguments.gtest_limit:
                    continue
                source = os.path.join(work, f"program_{number}_{count}.cpp")
                with open(source, "w", encoding="utf-8") as out:
                    out.write("\n".join(generate(count)) + "\n")
                # One run of GoogleTest's largest unit: it takes minutes.
                repetitions = 1 if label == "GoogleTest" and count > 1000 \
                    else arguments.repetitions
                results[(label, count)] = best_of(
                    [arguments.compiler, *FLAGS, *includes, source, "-o", source + ".o"],
                    repetitions)
                objects[(label, count)] = source + ".o"

        print_table(f"compile: {arguments.compiler} {' '.join(FLAGS)}, one translation unit, "
                    f"best of {arguments.repetitions}; CPU seconds (peak MiB), ratio to doctest",
                    [label for label, *_ in frameworks], arguments.counts, results, header_only)

        # Linking the largest programs: ours (both forms) and GoogleTest's.
        largest = max(arguments.counts)
        links = [("ours, macro", [arguments.main_library, arguments.library]),
                 ("ours, table", [arguments.library])]
        if arguments.baseline_include:
            links += [("before: ours, macro",
                       [arguments.baseline_main_library, arguments.baseline_library]),
                      ("before: ours, table", [arguments.baseline_library])]
        links.append(("GoogleTest", ["-lgtest_main", "-lgtest"]))
        for label, libraries in links:
            counts = [count for count in arguments.counts if (label, count) in objects]
            if not counts:
                continue
            count = max(counts)
            program = os.path.join(work, "program")
            seconds, memory = best_of(
                [arguments.compiler, objects[(label, count)], *libraries, "-pthread", "-o",
                 program], arguments.repetitions)
            print(f"link {label}, {count} cases: {seconds:.2f}s CPU ({memory / 1024:.0f} MiB)")
        if largest > arguments.gtest_limit:
            print(f"(GoogleTest measured up to {arguments.gtest_limit} cases; --gtest-limit "
                  f"{largest} measures it at every size)")

        if arguments.form_counts:
            print(f"\nforms of a case: {arguments.compiler} {' '.join(FLAGS)}, one translation "
                  f"unit, best of {arguments.repetitions}; CPU seconds (peak MiB)")
        for title, ours, peer in FORMS:
            for count in arguments.form_counts:
                figures = []
                for number, (generate, includes) in enumerate(
                        ((ours, ["-I", arguments.include]), (peer, []))):
                    source = os.path.join(work, f"form_{number}_{count}.cpp")
                    with open(source, "w", encoding="utf-8") as out:
                        out.write("\n".join(generate(count)) + "\n")
                    figures.append(best_of(
                        [arguments.compiler, *FLAGS, *includes, source, "-o", source + ".o"],
                        arguments.repetitions))
                (ours_seconds, ours_memory), (peer_seconds, peer_memory) = figures
                print(f"{title}, {count}: ours {ours_seconds:.2f}s ({ours_memory / 1024:.0f}), "
                      f"doctest {peer_seconds:.2f}s ({peer_memory / 1024:.0f}), "
                      f"{ours_seconds / peer_seconds:.2f}x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
