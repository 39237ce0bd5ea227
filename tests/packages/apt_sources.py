"""The Debian mirror this machine's apt is set up with, read from its sources
as apt reads them: /etc/apt/sources.list and /etc/apt/sources.list.d/, in
the one-line form (*.list) and in the deb822 form (*.sources).

The mirror is the first URI of a "deb" entry, with the main component, for
a suite of Debian's own archive: a release's code name or one of its
aliases, alone or with -updates, -backports or -proposed-updates. The
security archive and other vendors' archives (whose suites carry their own
names) are not it.
"""

import glob
import os
import re

# Debian's release code names and their aliases, enough to tell its archive
# from others; a Debian machine's own code name is added (see debian_suites).
SUITES = {"bullseye", "bookworm", "trixie", "forky", "duke", "sid",
          "oldoldstable", "oldstable", "stable", "testing", "unstable", "experimental"}
SUFFIXES = ("", "-updates", "-backports", "-proposed-updates")
SCHEMES = ("http://", "https://", "ftp://", "file:/")


def one_line_entries(text):
    """(types, uris, suites, components) of each line of a .list file."""
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        # Options stand in brackets after the type: [arch=amd64 signed-by=...].
        line = re.sub(r"\[[^\]]*\]", " ", line)
        words = line.split()
        if len(words) >= 3:
            yield [words[0]], [words[1]], [words[2]], words[3:]


def deb822_entries(text):
    """(types, uris, suites, components) of each enabled paragraph of a
    .sources file."""
    paragraphs, fields, name = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                paragraphs.append(fields)
            fields, name = {}, None
        elif line[0] in " \t" and name:
            fields[name] += " " + line.strip()
        else:
            name, _, value = line.partition(":")
            name = name.strip().lower()
            fields[name] = value.strip()
    for fields in paragraphs:
        if fields.get("enabled", "yes").lower() == "no":
            continue
        yield (fields.get("types", "").split(), fields.get("uris", "").split(),
               fields.get("suites", "").split(), fields.get("components", "").split())


def debian_suites(codename):
    names = SUITES | ({codename} if codename else set())
    return {name + suffix for name in names for suffix in SUFFIXES}


def mirror_of(files, codename=None):
    """The Debian mirror named in `files`, a list of (file name, text) in
    apt's order, or None."""
    suites = debian_suites(codename)
    for name, text in files:
        entries = deb822_entries(text) if name.endswith(".sources") else one_line_entries(text)
        for types, uris, entry_suites, components in entries:
            if "deb" not in types or "main" not in components:
                continue
            if not any(suite in suites for suite in entry_suites):
                continue
            for uri in uris:
                if uri.startswith(SCHEMES):
                    return uri.rstrip("/")
    return None


def machine_codename(os_release="/etc/os-release"):
    """The code name of the Debian release this machine runs; None on any
    other system, whose archive is not Debian's even where it is like it."""
    try:
        with open(os_release) as release:
            fields = {name: value.strip().strip('"') for name, _, value in
                      (line.partition("=") for line in release) if value}
    except OSError:
        return None
    if fields.get("ID") != "debian":
        return None
    return fields.get("VERSION_CODENAME") or None


def machine_mirror(etc="/etc/apt"):
    """The mirror of this machine's apt sources, or None."""
    paths = [os.path.join(etc, "sources.list")]
    # apt reads the folder's files in the order of their names, and only
    # those that end in .list or .sources.
    paths += sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.list")) +
                    glob.glob(os.path.join(etc, "sources.list.d", "*.sources")))
    files = []
    for path in paths:
        try:
            with open(path) as source:
                files.append((path, source.read()))
        except OSError:
            continue
    return mirror_of(files, machine_codename())


if __name__ == "__main__":
    # For scripts: the mirror on standard output, or status 1 without one.
    found = machine_mirror()
    if found:
        print(found)
    raise SystemExit(0 if found else 1)
