"""A Polish page gives a user every command its English page gives, the same
character for character, and each page links to the other within its first
20 lines: the READMEs, and the other pages for users given after them.

    readme_translation_test.py <README.md> <README.pl.md> [<English> <Polish>]...

A command is a line of an indented code block, without the comment at its
end (# after two spaces or more, which a translation translates), or a
code span that holds more than one word, the first of them no message's
"blad:", of the README's sections Install and Use (with their
subsections), and of every section of the other pages. A code
span may break across lines; its white space counts as one space. Each must
stand in README.pl.md as a command of its own, a whole line of a block or a
code span.

It first reads a pair of small pages of its own, where it must find
exactly the faults planted there.
"""

import os
import re
import sys

# The English README's sections whose code spans are commands, by their
# headings.
USER_SECTIONS = ("Install", "Use")
EVERY_SECTION = None
HEAD = 20
COMMENT = re.compile(r"\s{2,}#\s.*$")


def parse(text):
    """The lines of indented code blocks, and the code spans of the prose
    with the top-level (##) section each stands in."""
    blocks, spans = [], []
    section, paragraph = None, []

    def flush():
        joined = " ".join(paragraph)
        for span in re.findall(r"`([^`]+)`", joined):
            spans.append((section, re.sub(r"\s+", " ", span.strip())))
        paragraph.clear()

    previous_blank = True
    in_block = False
    for line in text.splitlines():
        if line.startswith("    ") and (previous_blank or in_block) and line.strip():
            in_block = True
            blocks.append(COMMENT.sub("", line[4:]).rstrip())
            continue
        in_block = in_block and not line.strip()
        heading = re.match(r"(#+)\s+(.*)", line)
        if heading or not line.strip():
            flush()
        if heading and len(heading.group(1)) == 2:
            section = heading.group(2).strip()
        elif line.strip() and not heading:
            paragraph.append(line.strip())
        previous_blank = not line.strip()
    flush()
    return blocks, spans


def commands(text, sections=EVERY_SECTION, every_span=False):
    """The commands of a page: every block line, and the code spans of
    `sections` that look like commands (every span with every_span)."""
    blocks, spans = parse(text)
    found = list(blocks)
    for section, span in spans:
        if sections is not EVERY_SECTION and section not in sections:
            continue
        words = span.split(" ")
        if every_span or (len(words) > 1 and not words[0].endswith(":")):
            found.append(span)
    return found


def links_within_head(text, target):
    head = "\n".join(text.splitlines()[:HEAD])
    return re.search(r"\]\(" + re.escape(target) + r"(#[^)]*)?\)", head) is not None


def problems_of(english, polish, names=("README.md", "README.pl.md"),
                sections=USER_SECTIONS):
    """What the Polish page lacks; the pages' names are their paths, each
    page's link to the other relative to its own folder."""
    problems = []
    for name, text, other in ((names[0], english, names[1]), (names[1], polish, names[0])):
        target = os.path.relpath(other, os.path.dirname(name) or ".")
        if not links_within_head(text, target):
            problems.append(f"{name} does not link to {target} in its first {HEAD} lines")
    translated = set(commands(polish, every_span=True))
    seen = set()
    for command in commands(english, sections):
        if command not in translated and command not in seen:
            problems.append(f"{names[1]} lacks the command {command!r}")
        seen.add(command)
    return problems


FIXTURE_EN = """# Top
[pl](README.pl.md)

## Install

Run `sudo apt install ./x.deb` or `sudo dnf install
./x.rpm`, then check for `OK`:

    sha256sum -c SHA256SUMS      # the English comment
    gpg --verify SHA256SUMS.asc

## Building

The `cmake --build .` of this section is left aside, its block is not:

    cmake --preset dev
"""
FIXTURE_PL = """# Góra

[en](README.md)

## Instalacja

`sudo apt install ./x.deb` albo `sudo dnf install ./x.rpm`:

    sha256sum -c SHA256SUMS      # polski komentarz
    gpg --verify SHA256SUMS.asc SHA256SUMS

    cmake --preset dev
"""
# The link back lies beyond the first 20 lines, one block line differs.
FIXTURE_PROBLEMS = ["README.pl.md does not link to README.md in its first 20 lines",
                    "README.pl.md lacks the command 'gpg --verify SHA256SUMS.asc'"]


def check_fixture():
    polish = "\n" * HEAD + FIXTURE_PL
    found = problems_of(FIXTURE_EN, polish)
    if found != FIXTURE_PROBLEMS:
        print("the checker misreads its fixture:", *found, sep="\n  ")
        return False
    return True


def main(paths):
    if not check_fixture():
        return 1
    if len(paths) < 2 or len(paths) % 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    # The pages by their paths from the source's top: the READMEs' folder.
    top = os.path.dirname(os.path.abspath(paths[0]))
    failed = False
    for index in range(0, len(paths), 2):
        texts = []
        for path in paths[index:index + 2]:
            with open(path, encoding="utf-8") as file:
                texts.append(file.read())
        names = [os.path.relpath(os.path.abspath(path), top) for path in paths[index:index + 2]]
        sections = USER_SECTIONS if index == 0 else EVERY_SECTION
        problems = problems_of(*texts, names, sections)
        for problem in problems:
            print(problem)
        print(f"{len(commands(texts[0], sections))} commands of {names[0]}, "
              f"{len(problems)} problems")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
