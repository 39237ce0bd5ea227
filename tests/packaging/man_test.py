"""A manual page as man shows it on an 80-column terminal: no warnings from
the formatter, the program's own error lines under DIAGNOSTICS, each whole on
one line and nothing else that looks like one, the menu the program
prints, line for line, and the project's version in the footer.

    man_test.py <page> <program> <man_diagnostics> <version>
"""

import os
import re
import subprocess
import sys

# Every error line of both programs begins with one of these.
DIAGNOSTIC = re.compile(r"(blad|koniec)\b")


def render(page):
    env = dict(os.environ, LC_ALL="C", MANWIDTH="80", MANPAGER="cat", PAGER="cat")
    env.pop("MAN_KEEP_FORMATTING", None)
    run = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True,
                         text=True, check=False)
    problems = []
    if run.returncode != 0 or run.stderr:
        problems.append(f"man --warnings -l {page}: status {run.returncode}\n{run.stderr}")
    return run.stdout.splitlines(), problems


def section(lines, name):
    """The lines under a section's heading, up to the next heading."""
    start = lines.index(name) + 1 if name in lines else len(lines)
    end = start
    while end < len(lines) and not re.match(r"[A-Z]", lines[end]):
        end += 1
    return lines[start:end]


def check_diagnostics(lines, expected):
    problems = []
    shown = [line.strip() for line in section(lines, "DIAGNOSTICS")]
    if not shown:
        return ["no DIAGNOSTICS section"]
    for text in expected:
        if shown.count(text) != 1:
            problems.append(f"DIAGNOSTICS does not show, once and whole on a line: {text!r}")
    for text in shown:
        if DIAGNOSTIC.match(text) and text not in expected:
            problems.append(f"DIAGNOSTICS shows a line the program does not write: {text!r}")
    return problems


def check_menu(lines, program):
    # The menu is the first thing the program writes; pellan clears the
    # screen first, with a form feed here. PATH is empty: nothing starts.
    run = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True,
                         env=dict(os.environ, PATH=""), check=False)
    menu = run.stdout.decode().lstrip("\f").splitlines()
    if run.returncode != 0 or not menu:
        return [f"{program} < /dev/null: status {run.returncode}, output {run.stdout!r}"]
    for start, line in enumerate(lines):
        indent = len(line) - len(menu[0])
        if indent > 0 and line[indent:] == menu[0]:
            block = [shown[indent:] for shown in lines[start:start + len(menu)]]
            if block == menu:
                return []
    return ["the page does not show the menu as the program prints it:\n" + "\n".join(menu)]


def main():
    page, program, printer, version = sys.argv[1:5]
    name = os.path.basename(program)
    expected = subprocess.run([printer, name], capture_output=True, text=True,
                              check=True).stdout.splitlines()
    lines, problems = render(page)
    problems += check_diagnostics(lines, expected)
    problems += check_menu(lines, program)
    footer = lines[-1] if lines else ""
    if not footer.startswith(f"konsola {version} "):
        problems.append(f"the footer names another version: {footer!r}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{page}: {len(expected)} diagnostics and the menu as {name} writes them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
