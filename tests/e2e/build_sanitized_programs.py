#!/usr/bin/env python3
"""Builds the runner as an installed package is built (the runner's project alone, Release, no
sanitizer), installs it, and builds tests/e2e/sanitized_programs against it with AddressSanitizer,
once with clang++ and once with g++. Run by CTest before the cases that run those programs; a
second run rebuilds only what changed.

usage: build_sanitized_programs.py --repository=DIR --work=DIR
"""

import argparse
import os
import subprocess
import sys

COMPILERS = {"clang": "clang++", "gcc": "g++"}


def run(command):
    print("$ " + " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        print(result.stdout + result.stderr)
        raise SystemExit(f"exit status {result.returncode}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repository", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    runner_build = os.path.join(arguments.work, "runner")
    prefix = os.path.join(arguments.work, "prefix")
    # A clean environment's flags: the runner is built as a package, whatever the build that
    # runs this asks of its own targets.
    environment_flags = ("CXXFLAGS", "LDFLAGS", "CXX")
    for name in environment_flags:
        os.environ.pop(name, None)
    run(["cmake", "-S", os.path.join(arguments.repository, "runner"), "-B", runner_build,
         "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_COMPILER=g++",
         "-DTESTRUN_INSTALL=ON", f"-DCMAKE_INSTALL_PREFIX={prefix}"])
    run(["cmake", "--build", runner_build, "-j", "8"])
    run(["cmake", "--install", runner_build])
    for name, compiler in COMPILERS.items():
        program_build = os.path.join(arguments.work, name)
        run(["cmake", "-S", os.path.join(arguments.repository, "tests", "e2e",
                                          "sanitized_programs"),
             "-B", program_build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
             f"-DCMAKE_CXX_COMPILER={compiler}", f"-DCMAKE_PREFIX_PATH={prefix}"])
        run(["cmake", "--build", program_build])
    return 0


if __name__ == "__main__":
    sys.exit(main())
