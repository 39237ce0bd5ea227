"""Under ctest's summary, `cmake --workflow` prints each skipped test with the
reason it gave, also those of a test tree that a test runs, as `windows`
runs the Windows workflow; the output of no other test is listed.

    skip_reasons_test.py <cmake> <python> <source dir> <work dir>

It runs the workflow of a small project of its own, built with
tests/lib/skip_reasons.cmake, and compares what follows the summary.
"""

import os
import shutil
import subprocess
import sys

PRESETS = """{
  "version": 6,
  "configurePresets": [{"name": "t", "generator": "Ninja", "binaryDir": "${sourceDir}/build"}],
  "buildPresets": [{"name": "t", "configurePreset": "t"}],
  "testPresets": [{"name": "t", "configurePreset": "t", "execution": {"jobs": 2}}],
  "workflowPresets": [{"name": "t", "steps": [{"type": "configure", "name": "t"},
                                             {"type": "build", "name": "t"},
                                             {"type": "test", "name": "t"}]}]
}
"""
PROJECT = """cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
include("{source}/tests/lib/skip_reasons.cmake")
print_skip_reasons("{python}")
"""
# A test: its name, the shell lines it runs, and whether "^skipped: " skips it.
OUTER = [
    ("needs_tool", "echo 'skipped: needs tool (Debian package tool)'", True),
    ("passes", "echo fine", False),
    # Not the project's convention: a test that merely mentions it passes.
    ("mentions", "echo before; echo 'skipped: not at the start'", True),
    ("skipped_at_length", "echo 'skipped: the first line tells why'; seq 1 2000", True),
    # The inner tree's list comes after more output than CTest keeps of a
    # passed test by default.
    ("nested", "seq 1 2000; {ctest} --test-dir {inner}/build", False),
    ("needs_root", "echo 'skipped: these cases need root'", True),
]
INNER = [
    ("inner_passes", "echo fine", False),
    ("inner_needs", "echo 'skipped: needs wixl (Debian package wixl)'", True),
]
EXPECTED = """Why the skipped tests did not run:
  needs_tool: needs tool (Debian package tool)
  skipped_at_length: the first line tells why
  inner_needs (in nested): needs wixl (Debian package wixl)
  needs_root: these cases need root
"""
# The summary of the tree with no skipped test is CTest's alone.
INNER_EXPECTED = """Why the skipped tests did not run:
  inner_needs: needs wixl (Debian package wixl)
"""


def write_project(folder, source, python, tests, **names):
    os.makedirs(folder)
    text = PROJECT.format(source=source, python=python)
    for name, script, skips in tests:
        text += f'add_test(NAME {name} COMMAND sh -c "{script.format(**names)}")\n'
        if skips:
            text += (f'set_tests_properties({name} PROPERTIES'
                     ' SKIP_REGULAR_EXPRESSION "^skipped: ")\n')
    with open(os.path.join(folder, "CMakeLists.txt"), "w", encoding="utf-8") as file:
        file.write(text)
    with open(os.path.join(folder, "CMakePresets.json"), "w", encoding="utf-8") as file:
        file.write(PRESETS)


def after_summary(ran):
    """What the test step printed after CTest's own summary, its list of the
    tests that did not run."""
    lines = ran.stdout.splitlines(keepends=True)
    ends = [at for at, line in enumerate(lines) if line.startswith("Total Test time")]
    assert ends, ran.stdout + ran.stderr
    rest = lines[ends[-1] + 1:]
    while rest and (rest[0].strip() == "" or rest[0].startswith("\t")
                    or rest[0].startswith("The following tests did not run")):
        rest.pop(0)
    return "".join(rest)


def main():
    cmake, python, source = sys.argv[1:4]
    work = os.path.abspath(sys.argv[4])
    shutil.rmtree(work, ignore_errors=True)
    inner, outer = os.path.join(work, "inner"), os.path.join(work, "outer")
    write_project(inner, source, python, INNER)
    ctest = os.path.join(os.path.dirname(cmake), "ctest")
    write_project(outer, source, python, OUTER, ctest=ctest, inner=inner)
    problems = []
    for folder, expected in ((inner, INNER_EXPECTED), (outer, EXPECTED)):
        ran = subprocess.run([cmake, "--workflow", "--preset", "t"], cwd=folder,
                             capture_output=True, text=True, check=False)
        got = after_summary(ran)
        if ran.returncode != 0 or got != expected:
            problems.append(f"{folder}: status {ran.returncode}, after the summary\n{got}"
                            f"not\n{expected}\n{ran.stdout}{ran.stderr}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
