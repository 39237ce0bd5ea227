"""The README and pellan(1) print the table of what pellan starts on a Linux
desktop: their rows must name the programs of the code's table, in the
code's order. So must each translation of pellan(1) that po4a made.

    counterparts_doc_test.py <counterparts_table> <README.md> <pellan.1> [<translated pellan.1>...]
"""

import re
import subprocess
import sys


def readme_rows(path):
    """Each row's name and the words in backquotes after it, $HOME aside."""
    rows = {}
    with open(path) as readme:
        for line in readme:
            match = re.match(r"\|\s*\d\s*\|\s*`([^`]+)`(.*)", line)
            if match:
                words = re.findall(r"`([^`]+)`", match.group(2))
                rows[match.group(1)] = [w for w in words if not w.startswith("$")]
    return rows


def manual_rows(path):
    """Each tbl row's name and the words set in bold in its text block."""
    rows, name = {}, None
    with open(path) as page:
        for line in page:
            line = line.rstrip("\n")
            match = re.match(r"\d\t(\S+)\tT\{$", line)
            if match:
                name = match.group(1)
                rows[name] = []
            elif line == "T}":
                name = None
            elif name is not None:
                # Set in bold inline: mandoc reads no macro inside a table.
                for bold in re.findall(r"\\fB(.+?)\\f[RP]", line):
                    rows[name].append(bold.replace("\\%", "").replace("\\-", "-"))
    return rows


def main():
    table = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True).stdout
    documents = {"README": readme_rows(sys.argv[2])}
    for page in sys.argv[3:]:
        documents[page] = manual_rows(page)
    failed = False
    for line in table.splitlines():
        name, *expected = line.split()
        for document, rows in documents.items():
            got = rows.get(name)
            if got != expected:
                print(f"{document}'s row for {name}: {got}\n    the code's: {expected}")
                failed = True
    print("the documents' tables are the code's" if not failed else "a table differs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
