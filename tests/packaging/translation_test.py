"""The translations of the manual pages are whole and up to date: po4a,
run as the build runs it (cmake/packaging/translate_manuals.cmake) into a
folder of this test, merges each PO file of man/po with the English pages,
and `msgfmt --check --statistics` on what it merged must find every message
translated, none fuzzy, none untranslated and none that the English pages no
longer have. A failure names each such message.

    translation_test.py <cmake> <translate_manuals.cmake> <po4a> <man/> <work>

The checker first reads copies of man/ each with one fault planted, and must
name exactly the message of that fault.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

LANGUAGES = ("pl",)
# What msgattrib selects, by the name a failure gives it.
KINDS = (("fuzzy", ["--only-fuzzy"]), ("untranslated", ["--untranslated"]),
         ("obsolete", ["--only-obsolete"]))


def entry_with(po, msgid):
    """The span of the entry of `msgid` in a PO file's text, from its first
    comment to its msgstr's last line."""
    for match in re.finditer(r"(?:^#.*\n)*^msgid .*\n(?:^\".*\n)*^msgstr .*\n(?:^\".*\n)*",
                             po, re.M):
        if msgids(match.group(0)) == [msgid]:
            return match.span()
    raise SystemExit(f"no entry {msgid!r} to plant a fault in")


def change_entry(man, msgid, change):
    """pl.po with the entry of `msgid` as `change` gives it."""
    path = os.path.join(man, "po", "pl.po")
    with open(path, encoding="utf-8") as file:
        po = file.read()
    start, end = entry_with(po, msgid)
    with open(path, "w", encoding="utf-8") as file:
        file.write(po[:start] + change(po[start:end]) + po[end:])


def make_fuzzy(man, msgid):
    def fuzzy(entry):
        if re.search(r"^#, ", entry, re.M):
            return re.sub(r"^#, ", "#, fuzzy, ", entry, count=1, flags=re.M)
        return entry.replace("msgid ", "#, fuzzy\nmsgid ", 1)
    change_entry(man, msgid, fuzzy)


def empty_translation(man, msgid):
    change_entry(man, msgid, lambda entry: entry[:entry.index("msgstr ")] + 'msgstr ""\n')


def add_translation(man, msgid):
    with open(os.path.join(man, "po", "pl.po"), "a", encoding="utf-8") as file:
        file.write(f'\n#. type: Plain text\n#: morvik.1\nmsgid "{msgid}"\nmsgstr "Dawno."\n')


def change_page(man, old, new):
    path = os.path.join(man, "morvik.1")
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if old not in text:
        raise SystemExit(f"morvik.1 has no {old!r} to change")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text.replace(old, new, 1))


# Each planted fault, and what the checker must say of it.
CASES = (
    ("a message made fuzzy", lambda man: make_fuzzy(man, "Standard input ended."),
     ["pl: fuzzy: 'Standard input ended.'"]),
    ("a translation emptied", lambda man: empty_translation(man, "Standard input ended."),
     ["pl: untranslated: 'Standard input ended.'"]),
    ("an English sentence changed",
     lambda man: change_page(man, "It starts with the tool menu:", "It begins with the tool menu:"),
     ["pl: fuzzy: 'It begins with the tool menu:'"]),
    ("an English paragraph added",
     lambda man: change_page(man, ".SH EXAMPLES\n", ".SH EXAMPLES\nA new paragraph.\n.PP\n"),
     ["pl: untranslated: 'A new paragraph.'"]),
    ("a message the pages no longer have",
     lambda man: add_translation(man, "Long gone."), ["pl: obsolete: 'Long gone.'"]),
)


def msgids(po):
    """The msgid of each entry in a PO file's text, obsolete ones too
    (#~), the header's aside."""
    found = []
    for match in re.finditer(r"^(?:#~ )?msgid (\".*\")\n((?:(?:#~ )?\".*\"\n)*)", po, re.M):
        parts = [match.group(1)] + re.findall(r"\".*\"", match.group(2))
        text = "".join(json.loads(part) for part in parts)
        if text:
            found.append(text)
    return found


def problems_of(args, man, work):
    """What is wrong with the translations of the pages in `man`."""
    cmake, script, po4a = args
    shutil.rmtree(work, ignore_errors=True)
    made = subprocess.run([cmake, f"-DPO4A={po4a}", f"-DSOURCE={man}", f"-DDESTINATION={work}",
                           "-P", script], capture_output=True, text=True, check=False)
    if made.returncode != 0:
        return [f"po4a: {made.stdout}{made.stderr}"]
    problems = []
    for language in LANGUAGES:
        merged = os.path.join(work, "po", f"{language}.po")
        checked = subprocess.run(["msgfmt", "--check", "--statistics", "-o", os.devnull, merged],
                                 capture_output=True, text=True, check=False)
        if checked.returncode != 0:
            problems.append(f"{language}: msgfmt --check: {checked.stderr.strip()}")
        elif work.endswith(os.sep + "tree"):
            print(f"{language}: {checked.stderr.strip()}")
        for kind, options in KINDS:
            selected = subprocess.run(["msgattrib", *options, "--no-wrap", merged],
                                      capture_output=True, text=True, check=True).stdout
            if kind != "obsolete":
                selected = re.sub(r"^#~.*\n", "", selected, flags=re.M)
            problems += [f"{language}: {kind}: {msgid!r}" for msgid in msgids(selected)]
    return problems


def planted(args, man, work, number, plant):
    copy = os.path.join(work, f"planted{number}", "man")
    shutil.rmtree(os.path.dirname(copy), ignore_errors=True)
    shutil.copytree(man, copy, symlinks=True)
    plant(copy)
    return problems_of(args, copy, os.path.join(work, f"planted{number}", "out"))


def main():
    cmake, script, po4a = sys.argv[1:4]
    man, work = (os.path.abspath(arg) for arg in sys.argv[4:6])
    args = (cmake, os.path.abspath(script), po4a)
    # Each case in a folder of its own, a few at a time: po4a takes a
    # second or so to start.
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        runs = [pool.submit(planted, args, man, work, number, plant)
                for number, (_, plant, _) in enumerate(CASES)]
        tree = pool.submit(problems_of, args, man, os.path.join(work, "tree"))
    failed = False
    for (name, _, expected), run in zip(CASES, runs):
        found = run.result()
        if found != expected:
            print(f"the checker misreads {name}: {found}, not {expected}")
            failed = True
        else:
            print(f"{name}: {found}")
    problems = tree.result()
    for problem in problems:
        print(problem)
    if problems:
        print("bring the translation up to date: docs/packaging.md, \"Translated manual pages\"")
    else:
        print("man/po: every message translated and up to date")
    return 1 if failed or problems else 0


if __name__ == "__main__":
    sys.exit(main())
