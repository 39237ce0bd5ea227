"""A manual page as man shows it on an 80-column terminal: no warnings from
the formatter, its sections named as the pages of its language name them,
the program's own error lines under DIAGNOSTICS, each whole on one line and
nothing else that looks like one, the menu the program prints, line for
line, and the project's version in the footer. groff with every warning
on warns of nothing, and mandoc, which makes the Windows help of it, finds
nothing in it worse than a style remark.

    man_test.py <page> <program> <man_diagnostics> <version> [<language>]

<language> is en (the default) or pl: a Polish page's sections are named as
manpages-pl names them, and its messages are the same bytes as the
English page's, only the names of their variable parts are Polish.
"""

import os
import re
import subprocess
import sys

# Every error line of both programs begins with one of these.
DIAGNOSTIC = re.compile(r"(blad|koniec)\b")

# Each language's locale, the headings its pages may have, the one of
# DIAGNOSTICS, and the names of the messages' variable parts.
LANGUAGES = {
    "en": {"locale": "C", "diagnostics": "DIAGNOSTICS", "placeholders": {},
           "sections": {"NAME", "SYNOPSIS", "DESCRIPTION", "DIAGNOSTICS", "EXIT STATUS",
                        "ENVIRONMENT", "EXAMPLES", "SEE ALSO"}},
    "pl": {"locale": "C.UTF-8", "diagnostics": "DIAGNOSTYKA",
           "placeholders": {"reason": "przyczyna", "name": "nazwa"},
           "sections": {"NAZWA", "SKŁADNIA", "OPIS", "DIAGNOSTYKA", "KOD ZAKOŃCZENIA",
                        "ŚRODOWISKO", "PRZYKŁADY", "ZOBACZ TAKŻE"}},
}


def is_heading(line):
    return line[:1].isupper()


def render(page, locale):
    env = dict(os.environ, LC_ALL=locale, MANWIDTH="80", MANPAGER="cat", PAGER="cat")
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
    while end < len(lines) and not is_heading(lines[end]):
        end += 1
    return lines[start:end]


def check_sections(lines, names):
    """Every heading but the header's and the footer's lines is one of the
    language's section names."""
    headings = [line for line in lines[1:-1] if is_heading(line)]
    return [f"a section the language does not name so: {heading!r}"
            for heading in headings if heading not in names]


def check_diagnostics(lines, expected, heading):
    problems = []
    shown = [line.strip() for line in section(lines, heading)]
    if not shown:
        return [f"no {heading} section"]
    for text in expected:
        if shown.count(text) != 1:
            problems.append(f"{heading} does not show, once and whole on a line: {text!r}")
    for text in shown:
        if DIAGNOSTIC.match(text) and text not in expected:
            problems.append(f"{heading} shows a line the program does not write: {text!r}")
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


def check_groff(page):
    """groff with every warning on, the page read as UTF-8 (preconv) and its
    tables by tbl, as man reads them."""
    run = subprocess.run(["groff", "-k", "-t", "-man", "-Tutf8", "-ww", "-z", page],
                         capture_output=True, text=True, check=False,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    if run.returncode != 0 or run.stderr:
        return [f"groff -man -Tutf8 -ww: status {run.returncode}\n{run.stderr}"]
    return []


def check_lint(page):
    """mandoc -Tlint's remarks, each of them a style remark."""
    run = subprocess.run(["mandoc", "-Tlint", page], capture_output=True, text=True,
                         check=False)
    remarks = (run.stdout + run.stderr).splitlines()
    return [f"mandoc -Tlint: {remark}" for remark in remarks if ": STYLE: " not in remark]


def with_placeholders(text, placeholders):
    """A message as the page names its variable part, at its end."""
    for english, name in placeholders.items():
        if text.endswith(": " + english):
            return text[:-len(english)] + name
    return text


def main():
    page, program, printer, version = sys.argv[1:5]
    language = LANGUAGES[sys.argv[5] if len(sys.argv) > 5 else "en"]
    name = os.path.basename(program)
    expected = [with_placeholders(text, language["placeholders"]) for text in
                subprocess.run([printer, name], capture_output=True, text=True,
                               check=True).stdout.splitlines()]
    lines, problems = render(page, language["locale"])
    problems += check_sections(lines, language["sections"])
    problems += check_diagnostics(lines, expected, language["diagnostics"])
    problems += check_menu(lines, program)
    footer = lines[-1] if lines else ""
    if not footer.startswith(f"konsola {version} "):
        problems.append(f"the footer names another version: {footer!r}")
    problems += check_groff(page)
    problems += check_lint(page)
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{page}: {len(expected)} diagnostics and the menu as {name} writes them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
