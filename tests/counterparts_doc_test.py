"""The README prints the table of what pellan starts on a Linux desktop: its
rows must name the programs of the code's table, in the code's order.

    counterparts_doc_test.py <counterparts_table> <README.md>
"""

import re
import subprocess
import sys


def main():
    table = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True).stdout
    with open(sys.argv[2]) as readme:
        rows = [line for line in readme if line.startswith("|")]
    failed = False
    for line in table.splitlines():
        expected = line.split()
        name = expected[0]
        row = [row for row in rows if re.match(rf"\|\s*\d\s*\|\s*`{name}`", row)]
        # Every word in backquotes, the variable $HOME aside.
        got = [word for word in re.findall(r"`([^`]+)`", "".join(row)) if not word.startswith("$")]
        if got != expected:
            print(f"README's row for {name}: {got}\n           the code's: {expected}")
            failed = True
    print("the README's table is the code's" if not failed else "the README's table differs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
