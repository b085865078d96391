#!/usr/bin/env python3
"""Writes a copy of a projection source file with one rule deliberately broken (faults.py).

The sound text must occur exactly once, so that a change to the source that moves the rule
breaks the build of the faulty copy instead of silently leaving the rule intact.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults import FAULTS  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fault", required=True, choices=sorted(FAULTS))
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--output", required=True)
    options = parser.parse_args()

    file_name, sound, broken = FAULTS[options.fault]
    source_path = os.path.join(options.source_dir, file_name)
    with open(source_path, encoding="utf-8") as source:
        text = source.read()
    occurrences = text.count(sound)
    if occurrences != 1:
        sys.stderr.write(f"{source_path}: fault {options.fault}: expected the sound text exactly "
                         f"once, found it {occurrences} times: {sound!r}\n")
        return 1
    with open(options.output, "w", encoding="utf-8") as output:
        output.write(text.replace(sound, broken))
    return 0


if __name__ == "__main__":
    sys.exit(main())
