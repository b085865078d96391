#!/usr/bin/env python3
"""One step of using the runner from another project, run as a CTest test of tests/package.

usage: package_steps.py STEP --repository=DIR --work=DIR

  install           builds the runner alone (runner/ is a project of its own) and installs it
                    into WORK/prefix
  find_package      the example project (examples/) against the installed package
  add_subdirectory  the example project with the repository added as a subdirectory
  fetch_content     the example project with the repository brought in by FetchContent
  pkg_config        a one-file program compiled and linked with pkg-config's flags only
  version           a project that asks for a newer major version is refused
  failing_listing   a program whose listing fails fails the build (cases discovered after
                    the build) and ctest (cases discovered before the tests run), with the
                    program's own error

Each example build must build without the dashboard and the repository's own tests, list
every case in `ctest -N` (the ignored one disabled), pass `ctest` (the case that fails on
purpose is expected to fail) and pass check_discovery.py, whose failure reports must name
sources relative to examples/. Every program, the pkg-config one too, must name the runner's
own sources as runner/src/... when it refuses a bad setting.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

EXAMPLE_IGNORED_CASE = "quantity_takes_thousands_separators"
# The program's error line, whole: both positions on the line that names the case.
DUPLICATE_NAMES_ERROR = re.compile(r"error: two test cases are named `totals_match`: "
                                   r"at \S+/duplicate_names_[ab]\.cpp:\d+:\d+ "
                                   r"and at \S+/duplicate_names_[ab]\.cpp:\d+:\d+\n")


class StepFailed(Exception):
    pass


def runner_version(repository):
    """The version the runner's project() call gives, as (major, minor, patch)."""
    with open(os.path.join(repository, "runner", "CMakeLists.txt"), encoding="utf-8") as text:
        match = re.search(r"project\(testrun VERSION (\d+)\.(\d+)\.(\d+)", text.read())
    if not match:
        raise StepFailed("runner/CMakeLists.txt gives the runner no version")
    return tuple(int(part) for part in match.groups())


def run(command, expect_success=True, **options):
    """Runs a command, showing it; fails the step when it does not end as expected."""
    print("$ " + " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, errors="replace",
                            **options)
    output = result.stdout + result.stderr
    if (result.returncode == 0) != expect_success:
        print(output)
        raise StepFailed(f"exit status {result.returncode}, expected "
                         f"{'0' if expect_success else 'a failure'}")
    return output


def expect(condition, message, output=""):
    if not condition:
        print(output)
        raise StepFailed(message)


def expect_own_sources_named_in_the_runner(program, repository):
    """A bad setting's refusal, a failure report of the runner's own, names the runner's source as
    its repository does (runner/src/...), never the folder it was built from."""
    result = subprocess.run([program], capture_output=True, text=True, errors="replace",
                            env=dict(os.environ, TESTRUN_RETRIES="x"))
    expect(result.returncode == 101 and
           "panicked at runner/src/cli/setting_steps.cpp:" in result.stderr and
           repository not in result.stderr,
           "the refusal of a bad setting does not name runner/src/cli/setting_steps.cpp",
           result.stderr)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    return path


def prefix_file(prefix, *parts):
    """The installed file at lib*/parts..., wherever GNUInstallDirs put the libraries."""
    for lib in sorted(os.listdir(prefix)):
        path = os.path.join(prefix, lib, *parts)
        if lib.startswith("lib") and os.path.exists(path):
            return path
    raise StepFailed(f"{'/'.join(parts)} is not installed under {prefix}/lib*")


def install(repository, work):
    build, prefix = fresh(os.path.join(work, "runner")), fresh(os.path.join(work, "prefix"))
    run(["cmake", "-S", os.path.join(repository, "runner"), "-B", build, "-G", "Ninja"])
    run(["cmake", "--build", build])
    run(["cmake", "--install", build, "--prefix", prefix])
    for parts in (("cmake", "testrun", "testrunConfig.cmake"),
                  ("cmake", "testrun", "testrunConfigVersion.cmake"),
                  ("cmake", "testrun", "TestrunDiscoverTests.cmake"),
                  ("pkgconfig", "testrun.pc")):
        prefix_file(prefix, *parts)
    expect(os.path.isfile(os.path.join(prefix, "include", "testrun", "testrun.hpp")),
           "the public headers are not installed")


def example(repository, work, mode):
    build = fresh(os.path.join(work, mode))
    examples = os.path.join(repository, "examples")
    settings = {
        "find_package": [f"-DCMAKE_PREFIX_PATH={os.path.join(work, 'prefix')}"],
        "add_subdirectory": [f"-DTESTRUN_SOURCE_DIR={repository}"],
        "fetch_content": [f"-DTESTRUN_SOURCE_DIR={repository}", "-DTESTRUN_FETCH=ON"],
    }[mode]
    run(["cmake", "-S", examples, "-B", build, "-G", "Ninja", *settings])
    run(["cmake", "--build", build])

    targets = run(["ninja", "-C", build, "-t", "targets", "all"])
    # A target of the repository's own tests is named fixture_*; the runner's sources may hold
    # the word (fixture_case.cpp), its objects end in .o.
    expect("dashboard" not in targets and not re.search(r"(^|/)fixture_\w+:", targets, re.M),
           "the build holds the dashboard or the repository's own tests", targets)
    if mode == "find_package":
        expect("libtestrun" not in targets, "the runner was built, not found", targets)

    program = os.path.join(build, "testrun_example")
    listing = run([program, "--list", "--format", "terse"])
    names = [line.rsplit(": ", 1)[0] for line in listing.splitlines() if line]
    listed = run(["ctest", "--test-dir", build, "-N"])
    for name in names:
        shown = f": {name} (Disabled)\n" if name == EXAMPLE_IGNORED_CASE else f": {name}\n"
        expect(shown in listed, f"ctest -N does not show {shown.strip()}", listed)

    summary = run(["ctest", "--test-dir", build])
    expect(f"{EXAMPLE_IGNORED_CASE} (Disabled)" in summary,
           "ctest does not report the ignored case as disabled", summary)
    run([sys.executable, os.path.join(repository, "tests", "e2e", "check_discovery.py"),
         f"--program={program}", f"--test-dir={build}", f"--source-root={examples}"])
    expect_own_sources_named_in_the_runner(program, repository)


def pkg_config(repository, work):
    build = fresh(os.path.join(work, "pkg_config"))
    os.makedirs(build)
    environment = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(
        prefix_file(os.path.join(work, "prefix"), "pkgconfig", "testrun.pc")))
    version = run(["pkg-config", "--modversion", "testrun"], env=environment).strip()
    expected = ".".join(map(str, runner_version(repository)))
    expect(version == expected, f"pkg-config gives version {version}, not {expected}")
    flags = run(["pkg-config", "--cflags", "--libs", "testrun"], env=environment).split()
    program = os.path.join(build, "one_file_program")
    run([os.environ.get("CXX", "c++"), "-std=c++20",
         os.path.join(repository, "tests", "package", "one_file_program.cpp"), *flags,
         "-o", program])
    output = run([program])
    expect("test links_through_pkg_config ... ok\n" in output,
           "the program did not run its case", output)
    expect_own_sources_named_in_the_runner(program, repository)


def version(repository, work):
    project = fresh(os.path.join(work, "version"))
    os.makedirs(project)
    installed = runner_version(repository)
    newer = f"{installed[0] + 1}.0"
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as text:
        text.write("cmake_minimum_required(VERSION 3.25)\n"
                   "project(wants_a_newer_runner NONE)\n"
                   f"find_package(testrun {newer} CONFIG REQUIRED)\n")
    output = run(["cmake", "-S", project, "-B", os.path.join(project, "build"),
                  f"-DCMAKE_PREFIX_PATH={os.path.join(work, 'prefix')}"],
                 expect_success=False)
    shown = "testrunConfig.cmake, version: " + ".".join(map(str, installed))
    expect(f'requested version "{newer}"' in output and shown in output,
           "the refusal does not name the installed version", output)


def failing_listing(repository, work):
    build = fresh(os.path.join(work, "failing_listing"))
    run(["cmake", "-S", os.path.join(repository, "tests", "package", "failing_listing"),
         "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={os.path.join(work, 'prefix')}"])
    run(["cmake", "--build", build, "--target", "duplicate_names_PRE_TEST"])
    output = run(["cmake", "--build", build, "--target", "duplicate_names_POST_BUILD"],
                 expect_success=False)
    expect(DUPLICATE_NAMES_ERROR.search(output), "the build failed without the program's error",
           output)
    output = run(["ctest", "--test-dir", build, "-N"], expect_success=False)
    expect(DUPLICATE_NAMES_ERROR.search(output), "ctest failed without the program's error",
           output)


STEPS = {
    "install": install,
    "find_package": lambda repository, work: example(repository, work, "find_package"),
    "add_subdirectory": lambda repository, work: example(repository, work, "add_subdirectory"),
    "fetch_content": lambda repository, work: example(repository, work, "fetch_content"),
    "pkg_config": pkg_config,
    "version": version,
    "failing_listing": failing_listing,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=sorted(STEPS))
    parser.add_argument("--repository", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    try:
        STEPS[options.step](os.path.abspath(options.repository), os.path.abspath(options.work))
    except (StepFailed, subprocess.SubprocessError, OSError) as failure:
        print(f"{options.step}: {failure}")
        return 1
    print(f"{options.step}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
