"""Prints, after ctest's summary, why each skipped test did not run.

    skip_reasons.py <build dir>/Testing/Temporary

CTest runs this after every test run of the tree (CTEST_CUSTOM_POST_TEST,
see skip_reasons.cmake). Its own summary names the skipped tests only; the
reason each gave, its first output line, "skipped: <why>", shows only with
-V. A test that runs a test tree of its own, as `windows` runs the Windows
workflow, prints that tree's list in its output, and its lines are given
again here, under the inner test's name.
"""

import glob
import os
import re
import sys

HEADING = "Why the skipped tests did not run:"
# What CTest writes into LastTest.log after the output of a test that its
# SKIP_REGULAR_EXPRESSION skipped.
SKIPPED = "Skip regular expression found in output."
START = re.compile(r"\d+/\d+ Testing: (.*)$")


def tests(log):
    """Each test of the log: its number, name, output lines and what CTest
    wrote after them."""
    found = []
    lines = iter(log.splitlines())
    for line in lines:
        start = START.match(line)
        if not start:
            continue
        number, name = int(line.split("/")[0]), start[1]
        for line in lines:
            if line == "Output:":
                break
        next(lines, None)  # the rule under "Output:"
        output = []
        for line in lines:
            if line == "<end of output>":
                break
            output.append(line)
        verdict = []
        for line in lines:
            if line.startswith(f'"{name}" end time: '):
                break
            verdict.append(line)
        found.append((number, name, output, verdict))
    return sorted(found)


def nested(name, output):
    """The lines of the list that a test tree run by this test printed."""
    lines = []
    for at, line in enumerate(output):
        if line == HEADING:
            for inner in output[at + 1:]:
                if not inner.startswith("  "):
                    break
                inner_name, _, why = inner[2:].partition(": ")
                lines.append(f"  {inner_name} (in {name}): {why}")
    return lines


def main():
    # While it runs this, CTest still writes the log under a temporary name,
    # and renames it once done: the newest of them is this run's.
    logs = glob.glob(os.path.join(glob.escape(sys.argv[1]), "LastTest.log*"))
    if not logs:
        return 0
    with open(max(logs, key=os.path.getmtime), encoding="utf-8", errors="replace") as file:
        log = file.read()
    lines = []
    for _number, name, output, verdict in tests(log):
        if any(line.startswith(SKIPPED) for line in verdict):
            why = output[0] if output else ""
            lines.append(f"  {name}: {why.removeprefix('skipped: ')}")
        lines += nested(name, output)
    if lines:
        print(HEADING, *lines, sep="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
