"""The Polish README gives a user every command the English one gives, the
same character for character, and each README links to the other within
its first 20 lines.

    readme_translation_test.py <README.md> <README.pl.md>

A command is a line of an indented code block, without the comment at its
end (# after two spaces or more, which a translation translates), or a
code span of the sections Install and Use (with their subsections) that
holds more than one word, the first of them no message's "blad:". A code
span may break across lines; its white space counts as one space. Each must
stand in README.pl.md as a command of its own, a whole line of a block or a
code span.

It first reads a pair of small pages of its own, where it must find
exactly the faults planted there.
"""

import re
import sys

# The English sections whose code spans are commands, by their headings.
USER_SECTIONS = ("Install", "Use")
OTHER = {"README.md": "README.pl.md", "README.pl.md": "README.md"}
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


def commands(text, sections=None):
    """The commands of a page: every block line, and the code spans of
    `sections` that look like commands (all spans when sections is None)."""
    blocks, spans = parse(text)
    found = list(blocks)
    for section, span in spans:
        if sections is not None and section not in sections:
            continue
        words = span.split(" ")
        if sections is None or (len(words) > 1 and not words[0].endswith(":")):
            found.append(span)
    return found


def links_within_head(text, target):
    head = "\n".join(text.splitlines()[:HEAD])
    return re.search(r"\]\(" + re.escape(target) + r"(#[^)]*)?\)", head) is not None


def problems_of(english, polish):
    problems = []
    for name, text in (("README.md", english), ("README.pl.md", polish)):
        if not links_within_head(text, OTHER[name]):
            problems.append(f"{name} does not link to {OTHER[name]} in its first {HEAD} lines")
    translated = set(commands(polish))
    seen = set()
    for command in commands(english, USER_SECTIONS):
        if command not in translated and command not in seen:
            problems.append(f"README.pl.md lacks the command {command!r}")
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


def main():
    if not check_fixture():
        return 1
    with open(sys.argv[1], encoding="utf-8") as file:
        english = file.read()
    with open(sys.argv[2], encoding="utf-8") as file:
        polish = file.read()
    problems = problems_of(english, polish)
    for problem in problems:
        print(problem)
    print(f"{len(commands(english, USER_SECTIONS))} commands of README.md, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
