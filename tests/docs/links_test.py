"""Every relative link of the project's Markdown pages resolves: the file or
folder it names exists inside the source tree, and an anchor (#...) names a
heading of the page it points to, as GitHub makes anchors of headings.

    links_test.py <source> <work>

It first reads a small tree of its own under <work>, where it must find
exactly the broken links planted there.

Links to other sites (a scheme such as https:) are not followed. The walk
follows no symbolic link and leaves out build trees and packaging folders.
"""
import os
import re
import sys

# Not the project's own pages: build trees, a packager's debian/ and what
# quilt or git keep.
SKIPPED_FOLDERS = re.compile(r"^(build.*|obj-.*|debian|\.pc|\.git|node_modules)$")
# [text](target) and [text](target "title"), not images' sources of other sites.
LINK = re.compile(r"\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def pages(source):
    for folder, folders, files in os.walk(source):
        folders[:] = sorted(f for f in folders if not SKIPPED_FOLDERS.match(f)
                            and not os.path.islink(os.path.join(folder, f)))
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith(".md") and not os.path.islink(path):
                yield path


def prose_lines(path):
    """The lines outside fenced and indented code."""
    inside = False
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside and not line.startswith("    "):
                yield number, line


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, spaces
    to hyphens."""
    text = re.sub(r"`([^`]*)`", r"\1", heading).strip().lower()
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    for _, line in prose_lines(path):
        match = HEADING.match(line)
        if match:
            base = anchor(match.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def problems_of(source, page):
    problems = []
    here = os.path.dirname(page)
    for number, line in prose_lines(page):
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue
            path, _, fragment = target.partition("#")
            where = f"{os.path.relpath(page, source)}:{number}: {target}"
            resolved = os.path.normpath(os.path.join(here, path)) if path else page
            if os.path.relpath(resolved, source).startswith(os.pardir):
                problems.append(f"{where}: points out of the source tree")
            elif not os.path.lexists(resolved):
                problems.append(f"{where}: no such file")
            elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
                problems.append(f"{where}: no heading #{fragment} there")
    return problems


# A page with one link of each kind, and what must be said of it.
FIXTURE = ("# A page\n\n## Two `words`, here\n\n```\n[in code](gone.md)\n```\n"
           "[a](../README.md#top) [b](../README.md#nope) [c](missing.md) [d](#two-words-here)\n"
           "[e](../../outside.md) [f](https://example.org/x.md) [g](.)\n")
FIXTURE_PROBLEMS = ["docs/page.md:8: ../README.md#nope: no heading #nope there",
                    "docs/page.md:8: missing.md: no such file",
                    "docs/page.md:9: ../../outside.md: points out of the source tree"]


def check_fixture(work):
    tree = os.path.join(work, "fixture")
    os.makedirs(os.path.join(tree, "docs"), exist_ok=True)
    with open(os.path.join(tree, "README.md"), "w", encoding="utf-8") as readme:
        readme.write("# Top\n")
    with open(os.path.join(tree, "docs", "page.md"), "w", encoding="utf-8") as page:
        page.write(FIXTURE)
    found = [problem for page in pages(tree) for problem in problems_of(tree, page)]
    if found != FIXTURE_PROBLEMS:
        print("the checker misreads its fixture:", *found, sep="\n  ")
        return False
    return True


def main():
    source = os.path.abspath(sys.argv[1])
    if not check_fixture(sys.argv[2]):
        return 1
    problems, count = [], 0
    for page in pages(source):
        count += 1
        problems += problems_of(source, page)
    for problem in problems:
        print(problem)
    print(f"{count} pages read, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
