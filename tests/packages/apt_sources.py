"""The Debian mirror this machine's apt is set up with, read from its sources
by apt itself (`apt-get indextargets`), in whichever form they are written.

The mirror is the first URI of a "deb" entry, with the main component, for
a suite of Debian's own archive: a release's code name or one of its
aliases, alone or with -updates, -backports or -proposed-updates. The
security archive and other vendors' archives (whose suites carry their own
names) are not it.
"""

import subprocess

# Debian's release code names and their aliases, enough to tell its archive
# from others; a Debian machine's own code name is added (see debian_suites).
SUITES = {"bullseye", "bookworm", "trixie", "forky", "duke", "sid",
          "oldoldstable", "oldstable", "stable", "testing", "unstable", "experimental"}
SUFFIXES = ("", "-updates", "-backports", "-proposed-updates")
SCHEMES = ("http://", "https://", "ftp://", "file:/")


def entries(etc):
    """(type, URI, suite, component) of every index apt's sources in `etc`
    name, in apt's order: sources.list, then sources.list.d's *.list and
    *.sources by name. Nothing is downloaded or checked."""
    try:
        done = subprocess.run(["apt-get", "-o", f"Dir::Etc={etc}", "indextargets",
                               "--no-release-info",
                               "--format", "$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)",
                               "Identifier: Packages"],
                              capture_output=True, text=True, check=False)
    except OSError:  # no apt: no Debian mirror either
        return []
    return [tuple(line.split(" ", 3)) for line in done.stdout.splitlines()
            if line.count(" ") >= 3]


def debian_suites(codename):
    names = SUITES | ({codename} if codename else set())
    return {name + suffix for name in names for suffix in SUFFIXES}


def mirror_of(etc, codename=None):
    """The Debian mirror named in the apt sources of `etc`, or None."""
    suites = debian_suites(codename)
    for kind, uri, suite, component in entries(etc):
        if kind == "deb" and component == "main" and suite in suites and uri.startswith(SCHEMES):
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
    return mirror_of(etc, machine_codename())


if __name__ == "__main__":
    # For scripts: the mirror on standard output, or status 1 without one.
    found = machine_mirror()
    if found:
        print(found)
    raise SystemExit(0 if found else 1)
