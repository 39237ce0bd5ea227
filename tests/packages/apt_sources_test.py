"""Which mirror apt_sources finds in apt's sources, and in which files.

    apt_sources_test.py <work dir>
"""

import os
import shutil
import sys

# The module beside this script is read, never compiled into the source tree.
sys.dont_write_bytecode = True
from apt_sources import machine_codename, machine_mirror, mirror_of
import report

MIRROR = "http://mirror.example/debian"
OTHER = "http://other.example/debian"
MACHINES = """Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
"""

#  what the files hold, as (name, text)          machine's code name  mirror found
CASES = [
    ([("debian.sources", MACHINES)], "bookworm", MIRROR),
    ([("a.list", f"deb [arch=amd64 signed-by=/k.gpg] {MIRROR}/ trixie main contrib\n")],
     None, MIRROR),
    # The security archive is not the mirror, though it comes first.
    ([("a.list", f"deb {MIRROR}-security bookworm-security main\ndeb {OTHER} bookworm main\n")],
     None, OTHER),
    ([("a.sources", "Types: deb\nURIs: " + MIRROR + "-security\nSuites: trixie-security\n"
                    "Components: main\n")], "trixie", None),
    # Other vendors' archives, and Debian's sources alone.
    ([("g.list", "deb https://vendor.example/apt cloud-sdk-bookworm main\n")], "bookworm", None),
    ([("n.sources", "Types: deb\nURIs: https://vendor.example/node\nSuites: nodistro\n"
                    "Components: main\n")], "bookworm", None),
    ([("u.list", "deb http://archive.example/ubuntu jammy main universe\n")], None, None),
    ([("a.list", f"deb-src {MIRROR} bookworm main\n")], "bookworm", None),
    ([("a.list", f"# deb {OTHER} bookworm main\ndeb {MIRROR} stable main\n")], None, MIRROR),
    ([("a.list", f"deb {OTHER} bookworm contrib non-free\ndeb {MIRROR} bookworm main\n")],
     None, MIRROR),
    ([("a.list", "deb cdrom:[Debian GNU/Linux 12]/ bookworm main\n"
                 f"deb {MIRROR} bookworm-updates main\n")], None, MIRROR),
    # deb822: a disabled paragraph, two types and two URIs, folded fields.
    ([("a.sources", f"Enabled: no\nTypes: deb\nURIs: {OTHER}\nSuites: bookworm\n"
                    f"Components: main\n\n# a comment\nTypes: deb-src deb\nURIs: {MIRROR}\n"
                    f" {OTHER}\nSuites: sid\nComponents: contrib\n main\n")], None, MIRROR),
    # A release this reader does not know yet, named as the machine's own.
    ([("a.list", f"deb {MIRROR} zebra main\n")], "zebra", MIRROR),
    ([("a.list", f"deb {MIRROR} zebra main\n")], "bookworm", None),
    # The first file with a mirror names it.
    ([("1.list", f"deb {MIRROR} bookworm main\n"), ("2.sources", MACHINES.replace(MIRROR, OTHER))],
     None, MIRROR),
]

# Files in an /etc/apt of the test's own: apt reads sources.list, then the
# folder's *.list and *.sources in the order of their names, and nothing else.
ETC_FILES = {
    "sources.list": "# nothing here\n",
    "sources.list.d/0.list.disabled": f"deb {OTHER} bookworm main\n",
    "sources.list.d/1.save": f"deb {OTHER} bookworm main\n",
    "sources.list.d/b.list": f"deb {OTHER} bookworm main\n",
    "sources.list.d/a.sources": MACHINES,
}


# /etc/os-release: only Debian's own code name counts as a Debian suite.
OS_RELEASES = [
    ('PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nID=debian\nVERSION_CODENAME=trixie\n', "trixie"),
    ('ID="debian"\nVERSION_CODENAME="forky"\n', "forky"),
    ('ID=ubuntu\nID_LIKE=debian\nVERSION_CODENAME=jammy\n', None),
    ('ID=debian\n', None),
]


def etc_apt(folder, files):
    """An /etc/apt of the test's own holding `files`, (name, text) pairs,
    each in sources.list.d/ unless named by its path."""
    shutil.rmtree(folder, ignore_errors=True)
    for name, text in files:
        path = os.path.join(folder, name if "/" in name or name == "sources.list"
                            else os.path.join("sources.list.d", name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(text)
    return folder


def main():
    problems = []
    for files, codename, expected in CASES:
        found = mirror_of(etc_apt(os.path.join(sys.argv[1], "etc-case"), files), codename)
        if found != expected:
            problems.append(f"{files} on {codename}: {found!r}, expected {expected!r}")
    etc = etc_apt(os.path.join(sys.argv[1], "etc-apt"), ETC_FILES.items())
    if machine_mirror(etc) != MIRROR:
        problems.append(f"{etc}: {machine_mirror(etc)!r}, expected {MIRROR!r}")
    os_release = os.path.join(sys.argv[1], "os-release")
    for text, expected in OS_RELEASES:
        with open(os_release, "w") as file:
            file.write(text)
        if machine_codename(os_release) != expected:
            problems.append(f"{text!r}: {machine_codename(os_release)!r}, expected {expected!r}")
    return report.finish(problems, f"{len(CASES) + len(OS_RELEASES) + 1} cases, "
                                   f"{len(problems)} wrong")


if __name__ == "__main__":
    sys.exit(main())
