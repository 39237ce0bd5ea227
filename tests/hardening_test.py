"""The programs are hardened as a distribution builds them: hardening-check
(Debian package devscripts) finds each protection the platform can show.

    hardening_test.py <program>...

Stack clash protection and control flow integrity are compiled in too, but
Debian 12's start files carry no CET note and these programs have no frame
large enough to probe, so hardening-check cannot show them; fortification is
explained in the README.
"""

import subprocess
import sys

REQUIRED = {
    "Position Independent Executable": "yes",
    "Stack protected": "yes",
    "Read-only relocations": "yes",
    "Immediate binding": "yes",
}


def main():
    problems = []
    for program in sys.argv[1:]:
        report = subprocess.run(["hardening-check", program], capture_output=True, text=True,
                                check=False).stdout
        print(report, end="")
        found = dict(line.strip().split(": ", 1) for line in report.splitlines()[1:]
                     if ": " in line)
        problems += [f"{program}: {name}: {found.get(name)!r}, expected {value!r}"
                     for name, value in REQUIRED.items() if found.get(name) != value]
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
