"""Each library linked in gets the licence of the stanza of its package's
copyright file that covers its source: through the link record
(cmake/build/link_record.py) and tools/sbom, three programs whose maps
name files of four packages, mingw-w64's with the small copyright file
stanzas.copyright, get an SBOM that gives winpthreads' libraries
(libpthread.a, libwinpthread.a) MIT by winpthreads' own stanza, and not
that of the libraries' folder before it, of single files in it or of
Files: *, which mingw-w64's runtime takes; mingw-w64's package the licence
of both; glibc's and GCC's runtime the licences stated for them; and
winpthreads' notice its stanzas. No compiler and no dpkg database: the
packages are named as for glibc unpacked apart (--packages).

    sbom_stanza_test.py <link_record.py> <tools/sbom> <stanzas.copyright> <work>
"""

import json
import os
import shutil
import subprocess
import sys

import report

GLIBC = "LGPL-2.1-or-later AND BSD-3-Clause AND ISC"
GCC = "GPL-3.0-or-later WITH GCC-exception-3.1"
MINGW_STANZA = "by the stanza Files: * of its package's copyright file"
THREADS_STANZA = ("by the stanza Files: mingw-w64-libraries/winpthreads/* of its package's "
                  "copyright file")
# Each file linked in: its folder under the work folder, its Debian package
# and source package, and the licence the SBOM must give it, as
# licenseComments says it.
FILES = {
    "mingw/crt2.o": ("mingw-w64-x86-64-dev", "mingw-w64", f"ZPL-2.1, {MINGW_STANZA}"),
    "mingw/libpthread.a": ("mingw-w64-x86-64-dev", "mingw-w64", f"MIT, {THREADS_STANZA}"),
    "mingw/libwinpthread.a": ("mingw-w64-x86-64-dev", "mingw-w64", f"MIT, {THREADS_STANZA}"),
    "mingw/libmingwex.a": ("mingw-w64-x86-64-dev", "mingw-w64", f"ZPL-2.1, {MINGW_STANZA}"),
    "glibc/crt1.o": ("libc6-dev", "glibc",
                     f"{GLIBC}, as stated for the Debian source package glibc"),
    "glibc/libc.a": ("libc6-dev", "glibc",
                     f"{GLIBC}, as stated for the Debian source package glibc"),
    "gcc/libstdc++.a": ("libstdc++-12-dev", "gcc-12",
                        f"{GCC}, as stated for the Debian source package gcc-12"),
    "gcc/libgcc.a": ("libgcc-12-dev", "gcc-12",
                     f"{GCC}, as stated for the Debian source package gcc-12"),
}
# What each program links, in the map's order; -pthread takes winpthreads
# as libpthread.a, -lwinpthread by its own name.
PROGRAMS = {
    "windows": ["mingw/crt2.o", "gcc/libstdc++.a", "mingw/libpthread.a", "mingw/libmingwex.a",
                "gcc/libgcc.a"],
    "threads": ["mingw/crt2.o", "mingw/libwinpthread.a", "gcc/libgcc.a"],
    "linux": ["glibc/crt1.o", "gcc/libstdc++.a", "glibc/libc.a", "gcc/libgcc.a"],
}
# The licence of all each package gave, each term once, in the order linked.
PACKAGES = {"mingw-w64-x86-64-dev": "ZPL-2.1 AND MIT", "libc6-dev": GLIBC,
            "libstdc++-12-dev": GCC, "libgcc-12-dev": GCC}
# The project's own licence, which no library has.
OWN = "0BSD"
PROGRAM_LICENCES = {"windows": f"{OWN} AND ZPL-2.1 AND {GCC} AND MIT",
                    "threads": f"{OWN} AND ZPL-2.1 AND MIT AND {GCC}",
                    "linux": f"{OWN} AND {GLIBC} AND {GCC}"}
# winpthreads' notice: its stanza, those of its files and the paragraph of
# a licence they name, as the copyright file has them.
NOTICE = """Files: mingw-w64-libraries/winpthreads/*
Copyright: the threads' authors
License: expat

Files: mingw-w64-libraries/winpthreads/include/pthread.h
Copyright: a header's authors
License: BSD-3-clause

Files: mingw-w64-libraries/winpthreads/src/clock.c
Copyright: none
License: public-domain

Files: mingw-w64-libraries/winpthreads/tests_pthread/*
Copyright: the tests' authors
License: LGPL-2+

License: public-domain
 No one holds a copyright in these files.
"""


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def main():
    record_script, sbom_tool, fixture, work = sys.argv[1:5]
    if not (shutil.which("dpkg") and shutil.which("dpkg-query")):
        print("skipped: no dpkg: the link record names no library without it")
        return 0
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "release"))
    # glibc's and GCC's copyright files are not machine-readable.
    plain = os.path.join(work, "plain-copyright")
    with open(plain, "w") as out:
        out.write("Not in the machine-readable format.\n")
    packages = {}
    for name, (package, source, _) in FILES.items():
        packages[os.path.join(work, name)] = {
            "package": package, "architecture": "all", "version": "1", "source": source,
            "source_version": "1", "copyright": fixture if source == "mingw-w64" else plain}
    with open(os.path.join(work, "packages.json"), "w") as out:
        json.dump(packages, out)
    maps = []
    for program, files in PROGRAMS.items():
        lines = []
        for name in files:
            path = os.path.join(work, name)
            if name.endswith(".a"):
                lines.append(f"{path}(member.o)")
            lines.append(f"LOAD {path}")
        maps.append(f"{program}={os.path.join(work, program + '.map')}")
        with open(os.path.join(work, program + ".map"), "w") as out:
            out.write("\n".join(lines) + "\n")
    run(sys.executable, record_script, "--out", os.path.join(work, "links"), "--licence", OWN,
        "--project", "fixture", "--version", "1", "--homepage", "https://example.org/fixture",
        "--target", "test", "--packages", os.path.join(work, "packages.json"), *maps)
    with open(os.path.join(work, "release", "fixture.tar.gz"), "wb") as out:
        out.write(b"stand-in\n")
    run(sys.executable, sbom_tool, os.path.join(work, "release"), "0",
        os.path.join(work, "links", "links.json") + "=fixture.tar.gz")
    with open(os.path.join(work, "release", "fixture-1.spdx.json")) as sbom_file:
        sbom = json.load(sbom_file)

    problems = []
    found = {p["name"]: p for p in sbom["packages"]
             if p.get("primaryPackagePurpose") == "LIBRARY"}
    for package, licence in PACKAGES.items():
        entry = found.pop(package, {})
        got = (entry.get("licenseConcluded"), entry.get("licenseDeclared"))
        if got != (licence, licence):
            problems.append(f"{package}: licence concluded and declared {got}, not {licence}")
        linked = [name for files in PROGRAMS.values() for name in files
                  if FILES[name][0] == package]
        # Each file by where its package installs it, the folder it was
        # unpacked into (the work folder) left out.
        wanted = "\n".join(f"/{name}: {FILES[name][2]}" for name in dict.fromkeys(linked))
        if entry.get("licenseComments") != wanted:
            problems.append(f"{package}: licenseComments\n{entry.get('licenseComments')}\n"
                            f"not\n{wanted}")
    if found:
        problems.append(f"the SBOM names the libraries {sorted(found)} besides")
    programs = {p["name"]: p["licenseConcluded"] for p in sbom["packages"]
                if p.get("primaryPackagePurpose") == "APPLICATION"}
    if programs != PROGRAM_LICENCES:
        problems.append(f"the programs' licences {programs}, not {PROGRAM_LICENCES}")
    notice = os.path.join(work, "links", "texts", "winpthreads.txt")
    text = open(notice).read() if os.path.isfile(notice) else None
    if text != NOTICE:
        problems.append(f"winpthreads' notice is\n{text}\nnot\n{NOTICE}")
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
