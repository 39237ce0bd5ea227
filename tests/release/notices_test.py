"""What a release says it carries, and the notices it carries, as an auditor
checks the files that release.make wrote (release_test.py make), with the
user's tools: the official schema, sha256sum's list, dpkg-deb, rpm, tar,
unzip and msiextract.

    notices_test.py <check> <work> <tools/release> <SPDX schema>

<check> is one of:
  sbom      the SPDX document validates against the schema; it names every
            other file SHA256SUMS lists, by the same SHA-256, and each
            program, CONTAINed in the files made of its tree, statically
            linked with the C library and GCC's runtime, by their Debian
            packages, versions and licences, each package's the licence of
            all taken of it (mingw-w64's ZPL-2.1 AND MIT, with MIT given for
            winpthreads' library); one glibc for all six Linux programs
  deb       each .deb's Built-Using names the sources of the SBOM's libraries
            of its programs
  rpm       each RPM's License is the SPDX expression the SBOM concludes
  texts     each static tarball holds the LGPL's and the GCC exception's
            texts; the ZIP and the MSI the same .txt notices, of mingw-w64,
            winpthreads and the GCC exception
  source    glibc's Debian source package: the .dsc and each file it lists,
            with the SHA-256 it gives, in SHA256SUMS, of the SBOM's glibc
  outdated  tools/release --outdated is silent on the release (on standard
            output: it may remark on a newer version whose source cannot be
            fetched), and names the C library's package once the SBOM's
            version of it is older
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile

import made as release_record
import report

PACKAGE = "konsola"
# The files of each tree by the target the SBOM names it by.
TREES = {"x86_64-linux-gnu": ("amd64", "x86_64", "x86_64"),
         "aarch64-linux-gnu": ("arm64", "aarch64", "aarch64"),
         "arm-linux-gnueabihf": ("armhf", "armv7hl", "armv7"),
         "x86_64-w64-mingw32": None}
PROGRAMS = ("morvik", "pellan")
GCC_LICENCE = "GPL-3.0-or-later WITH GCC-exception-3.1"
# The licence of all the programs took of each source package: mingw-w64's
# runtime under its Files: *, and its winpthreads under a stanza of its own.
SOURCE_LICENCES = {"glibc": "LGPL-2.1-or-later AND BSD-3-Clause AND ISC",
                   "gcc": GCC_LICENCE, "mingw-w64": "ZPL-2.1 AND MIT"}
# What licenseComments must say of winpthreads' library, by either name.
WINPTHREADS = re.compile(r"^/\S+/lib(?:win)?pthread\.a: (.*)$", re.M)
WINPTHREADS_LICENCE = ("MIT, by the stanza Files: mingw-w64-libraries/winpthreads/* of its "
                       "package's copyright file")


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


def tree_files(version, target):
    arches = TREES[target]
    if arches is None:
        return {f"{PACKAGE}-{version}-win64.zip", f"{PACKAGE}-{version}-win64.msi"}
    deb, rpm, tarball = arches
    return {f"{PACKAGE}_{version}_{deb}.deb", f"{PACKAGE}-{version}-1.{rpm}.rpm",
            f"{PACKAGE}-{version}-linux-{tarball}.tar.gz"}


class Sbom:
    def __init__(self, path):
        with open(path) as file:
            self.document = json.load(file)
        self.by_id = {package["SPDXID"]: package for package in self.document["packages"]}

    def related(self, element, kind):
        return [self.by_id[r["relatedSpdxElement"]] for r in self.document["relationships"]
                if r["spdxElementId"] == element and r["relationshipType"] == kind]

    def file(self, name):
        return next((p for p in self.document["packages"] if p.get("packageFileName") == name),
                    None)

    def programs_of(self, name):
        found = self.file(name)
        return self.related(found["SPDXID"], "CONTAINS") if found else []

    def sources_of(self, program):
        """(source, version) of each library linked into the program."""
        sources = set()
        for library in self.related(program["SPDXID"], "STATIC_LINK"):
            found = re.match(r"^built from the Debian source package (\S+) (\S+)$",
                             library.get("sourceInfo", ""))
            if found:
                sources.add(found.groups())
        return sources


def sbom_path(made):
    return os.path.join(made["signed"], f"{PACKAGE}-{made['version']}.spdx.json")


def check_sbom(made, schema_path, _tool, _work):
    problems = []
    signed, version = made["signed"], made["version"]
    path = sbom_path(made)
    try:
        import jsonschema
    except ImportError:
        print("skipped: no jsonschema (Debian package python3-jsonschema)")
        return []
    with open(schema_path) as schema_file, open(path) as sbom_file:
        errors = [error.message for error in jsonschema.Draft7Validator(
            json.load(schema_file)).iter_errors(json.load(sbom_file))]
    problems += [f"the SBOM against the schema: {error}" for error in errors[:10]]
    sbom = Sbom(path)
    with open(os.path.join(signed, "SHA256SUMS")) as sums:
        listed = dict(reversed(line.split("  ", 1)) for line in sums.read().splitlines())
    if os.path.basename(path) not in listed:
        problems.append("SHA256SUMS does not list the SBOM")
    named = {p["packageFileName"]: p["checksums"] for p in sbom.document["packages"]
             if "packageFileName" in p}
    # The build record names the SBOM, which so cannot name it.
    listed.pop(f"{PACKAGE}-{version}.provenance.json", None)
    for name, digest in listed.items():
        if name == os.path.basename(path):
            continue
        if named.get(name) != [{"algorithm": "SHA256", "checksumValue": digest}]:
            problems.append(f"the SBOM names {name} with {named.get(name)}, SHA256SUMS {digest}")
    if set(named) != set(listed) - {os.path.basename(path)}:
        problems.append(f"the SBOM names the files {sorted(named)}, SHA256SUMS {sorted(listed)}")
    for target in TREES:
        for name in tree_files(version, target):
            programs = sorted((p["name"], p.get("comment")) for p in sbom.programs_of(name))
            wanted = [(program, f"built for {target}") for program in PROGRAMS]
            if programs != wanted:
                problems.append(f"the SBOM's {name} CONTAINS {programs}, not {wanted}")
        for program in sbom.document["packages"]:
            if program.get("comment") != f"built for {target}":
                continue
            libraries = sbom.related(program["SPDXID"], "STATIC_LINK")
            licences = {library["licenseConcluded"] for library in libraries}
            purls = [ref["referenceLocator"] for library in libraries
                     for ref in library.get("externalRefs", [])]
            if GCC_LICENCE not in licences or not all(p.startswith("pkg:deb/debian/")
                                                       for p in purls) or not purls:
                problems.append(f"the SBOM's {program['name']} for {target} is linked with "
                                f"{purls}, of the licences {sorted(licences)}")
            if TREES[target] and not any(source == "glibc"
                                         for source, _ in sbom.sources_of(program)):
                problems.append(f"the SBOM's {program['name']} for {target} has no glibc")
            problems += library_licence_problems(program, target, libraries)
    glibcs = glibc_versions(sbom)
    if len(glibcs) != 1 or sum(len(programs) for programs in glibcs.values()) != 6:
        problems.append(f"the SBOM's Linux programs embed the glibcs {glibcs}, not one")
    return problems


def library_licence_problems(program, target, libraries):
    """Each library's licence is that of all the program took of its
    source package, exactly, and winpthreads' MIT is given for its file."""
    problems = []
    sources = []
    for library in libraries:
        source = re.match(r"^built from the Debian source package (\S+) ",
                          library.get("sourceInfo", ""))
        # GCC's source by its name alone, not its major version.
        source = re.sub(r"^gcc-[0-9]+$", "gcc", source.group(1)) if source else None
        sources.append(source)
        wanted = SOURCE_LICENCES.get(source)
        if library["licenseConcluded"] != wanted or library["licenseDeclared"] != wanted:
            problems.append(f"the SBOM's {library['name']} of {program['name']} for {target} "
                            f"has the licence {library['licenseConcluded']}, declared "
                            f"{library['licenseDeclared']}, not {wanted}")
        if source == "mingw-w64":
            said = WINPTHREADS.findall(library.get("licenseComments", ""))
            if not said or set(said) != {WINPTHREADS_LICENCE}:
                problems.append(f"the SBOM's {library['name']} of {program['name']} for "
                                f"{target} gives winpthreads' library {said}, not "
                                f"{WINPTHREADS_LICENCE!r}")
    if not TREES[target] and "mingw-w64" not in sources:
        problems.append(f"the SBOM's {program['name']} for {target} has no mingw-w64")
    return problems


def glibc_versions(sbom):
    """The glibc each Linux program embeds: the programs by version."""
    found = {}
    for program in sbom.document["packages"]:
        target = re.match(r"^built for (\S+)$", program.get("comment", ""))
        if target and TREES.get(target.group(1)):
            for source, version in sbom.sources_of(program):
                if source == "glibc":
                    found.setdefault(version, []).append(f"{program['name']} {target.group(1)}")
    return found


def check_source(made, _schema, _tool, _work):
    problems = []
    signed = made["signed"]
    sbom = Sbom(sbom_path(made))
    glibcs = sorted(glibc_versions(sbom))
    dscs = [name for name in os.listdir(signed) if re.fullmatch(r"glibc_.+\.dsc", name)]
    if len(dscs) != 1:
        return [f"the release holds the .dsc files {dscs}, not one of glibc"]
    with open(os.path.join(signed, dscs[0])) as dsc:
        text = dsc.read()
    version = re.search(r"^Version: (\S+)$", text, re.M)
    if not version or [version.group(1)] != glibcs:
        problems.append(f"{dscs[0]} is of {version and version.group(1)}, the SBOM's glibc "
                        f"{glibcs}")
    with open(os.path.join(signed, "SHA256SUMS")) as sums:
        listed = dict(reversed(line.split("  ", 1)) for line in sums.read().splitlines())
    files = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", text, re.M)
    entries = [line.split() for line in files.group(1).splitlines()] if files else []
    if not any(name.endswith(".orig.tar.xz") for _, _, name in entries):
        problems.append(f"{dscs[0]} lists no upstream tarball: {entries}")
    for digest, size, name in entries:
        path = os.path.join(signed, name)
        if not os.path.isfile(path):
            problems.append(f"{dscs[0]} lists {name}, which the release lacks")
            continue
        with open(path, "rb") as content:
            data = content.read()
        if hashlib.sha256(data).hexdigest() != digest or len(data) != int(size) or \
                listed.get(name) != digest:
            problems.append(f"{name}: not the SHA-256 and size {dscs[0]} and SHA256SUMS give")
    if dscs[0] not in listed:
        problems.append(f"SHA256SUMS does not list {dscs[0]}")
    return problems


def check_deb(made, _schema, _tool, _work):
    problems = []
    sbom = Sbom(sbom_path(made))
    for target, arches in TREES.items():
        if not arches:
            continue
        name = f"{PACKAGE}_{made['version']}_{arches[0]}.deb"
        field = run(["dpkg-deb", "-f", os.path.join(made["signed"], name), "Built-Using"])
        sources = set()
        for program in sbom.programs_of(name):
            sources |= sbom.sources_of(program)
        wanted = ", ".join(f"{source} (= {version})" for source, version in sorted(sources))
        if field.stdout.strip() != wanted or not wanted:
            problems.append(f"{name}: Built-Using {field.stdout.strip()!r}, the SBOM {wanted!r}")
    return problems


def check_rpm(made, _schema, _tool, _work):
    problems = []
    sbom = Sbom(sbom_path(made))
    for target, arches in TREES.items():
        if not arches:
            continue
        name = f"{PACKAGE}-{made['version']}-1.{arches[1]}.rpm"
        licence = run(["rpm", "-qp", "--qf", "%{LICENSE}",
                       os.path.join(made["signed"], name)]).stdout
        wanted = sbom.file(name)["licenseConcluded"]
        if licence != wanted or not licence.startswith("MIT AND ") or \
                "LGPL-2.1-or-later" not in licence or GCC_LICENCE not in licence:
            problems.append(f"{name}: License {licence!r}, the SBOM {wanted!r}")
    return problems


def exception_problems(name, text):
    if not text.startswith(b"GCC RUNTIME LIBRARY EXCEPTION") or \
            b"No Weakening of GCC Copyleft" not in text:
        return [f"{name} is not the GCC Runtime Library Exception"]
    return []


def check_texts(made, _schema, _tool, work):
    problems = []
    version = made["version"]
    with open("/usr/share/common-licenses/LGPL-2.1", "rb") as lgpl:
        lgpl_text = lgpl.read()
    for target, arches in TREES.items():
        if not arches:
            continue
        top = f"{PACKAGE}-{version}-linux-{arches[2]}"
        with tarfile.open(os.path.join(made["signed"], top + ".tar.gz")) as archive:
            names = archive.getnames()
            if f"{top}/licenses/LGPL-2.1.txt" not in names or \
                    archive.extractfile(f"{top}/licenses/LGPL-2.1.txt").read() != lgpl_text:
                problems.append(f"{top}.tar.gz holds no LGPL-2.1 as Debian has it")
            exception = f"{top}/licenses/GCC-exception-3.1.txt"
            problems += exception_problems(exception, archive.extractfile(exception).read()
                                           if exception in names else b"")
    top = f"{PACKAGE}-{version}-win64"
    with zipfile.ZipFile(os.path.join(made["signed"], top + ".zip")) as archive:
        notices = {name[len(top) + len("/licenses/"):]: archive.read(name)
                   for name in archive.namelist()
                   if name.startswith(f"{top}/licenses/") and not name.endswith("/")}
    for name in ("mingw-w64-copyright.txt", "winpthreads.txt", "GCC-exception-3.1.txt"):
        text = notices.get(name, b"")
        if not text or re.search(rb"[^\r]\n", text):
            problems.append(f"{top}.zip: licenses/{name} missing or not in CRLF lines")
    problems += exception_problems("the ZIP's GCC-exception-3.1.txt",
                                   notices.get("GCC-exception-3.1.txt", b""))
    if b"Files: mingw-w64-libraries/winpthreads/*" not in notices.get("winpthreads.txt", b""):
        problems.append(f"{top}.zip: winpthreads.txt is not winpthreads' notice")
    if shutil.which("msiextract"):
        folder = os.path.join(work, "msi")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        run(["msiextract", "-C", folder, os.path.join(made["signed"], top + ".msi")])
        found = {}
        for parent, _, files in os.walk(folder):
            if os.path.basename(parent) == "licenses":
                for name in files:
                    with open(os.path.join(parent, name), "rb") as text:
                        found[name] = text.read()
        if found != notices:
            problems.append(f"{top}.msi installs the notices {sorted(found)}, not the ZIP's "
                            f"{sorted(notices)}")
    else:
        print("the MSI is not read: no msiextract (Debian package msitools)")
    return problems


def check_outdated(made, _schema, tool, work):
    problems = []
    # The apt configuration release.make's runs made and kept (tools/libc).
    env = dict(os.environ,
               KONSOLA_LIBC_CACHE=os.path.normpath(os.path.join(work, "..", "..", "libc")))
    done = run([tool, "--outdated", made["signed"]], env=env)
    print(f"--outdated on the release: {done.stdout}{done.stderr}")
    if done.returncode != 0 or done.stdout:
        problems.append(f"--outdated on the release: status {done.returncode}, "
                        f"{done.stdout}{done.stderr}")
    # The same SBOM, its C library's version made older.
    folder = os.path.join(work, "outdated")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(sbom_path(made)) as file:
        sbom = json.load(file)
    older = None
    for package in sbom["packages"]:
        for ref in package.get("externalRefs", []):
            found = re.match(r"^(pkg:deb/debian/libc6-dev@)([^?]+)(\?arch=amd64)$",
                             ref["referenceLocator"])
            if found:
                older = found.group(2)
                ref["referenceLocator"] = found.group(1) + "2.36-1" + found.group(3)
    with open(os.path.join(folder, os.path.basename(sbom_path(made))), "w") as file:
        json.dump(sbom, file)
    done = run([tool, "--outdated", folder], env=env)
    lines = done.stdout.splitlines()
    if done.returncode != 1 or len(lines) != 1 or \
            not re.fullmatch(r"libc6-dev:amd64 2\.36-1 \S+", lines[0]) or older is None:
        problems.append(f"--outdated on an older libc6-dev: status {done.returncode}, "
                        f"{done.stdout}{done.stderr}")
    return problems


CHECKS = {"sbom": check_sbom, "deb": check_deb, "rpm": check_rpm, "texts": check_texts,
          "source": check_source, "outdated": check_outdated}


def main():
    check, work, tool, schema = sys.argv[1:5]
    made = release_record.record(work)
    if not made:
        return 0
    needed = {"deb": "dpkg-deb", "rpm": "rpm", "outdated": "apt-cache"}.get(check)
    if needed and not shutil.which(needed):
        print(f"skipped: no {needed}")
        return 0
    own = os.path.join(work, "notices", check)
    os.makedirs(own, exist_ok=True)
    problems = CHECKS[check](made, schema, tool, own)
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
