"""Records what the linker put into each program, and writes the notices
that follow from it.

    link_record.py --out DIR --licence SPDX --project NAME --version V
                   --homepage URL --target TRIPLE [--copyright FILE] [--windows]
                   [--packages FILE] PROGRAM=MAP...

Each MAP is the linker's map of PROGRAM (ld -Map): the object files it
loaded and the archives whose members it took. Every such file outside the
build tree is looked up with dpkg -S and dpkg-query: its Debian package,
version and source package, and the source's licence; or, for the files of
packages unpacked apart (tools/libc), in --packages, which names the package
of each. DIR gets:

  links.json    the project, the compiler's target and the programs, and
                for each program every library linked in and the SPDX
                expression of all it carries
  built-using   the .deb's Built-Using: each source linked in statically
  licence       the SPDX expression of all a program carries, the
                project's own licence (--licence) first
  copyright     with --copyright (the project's machine-readable Debian
                copyright file): that file with a stanza for the programs,
                naming each library's licence, as the .deb carries it
  texts/        the texts a download must carry beside the programs, as
                .txt files: each embedded source's Debian copyright file,
                the licences that file names by their path in
                /usr/share/common-licenses, the GCC Runtime Library
                Exception, and where a library has a stanza of its own
                in a machine-readable copyright file (LIBRARY_SOURCES:
                winpthreads), that stanza, those of its files and their
                licences' paragraphs; with --windows in CRLF lines.

A library's licence is that of the stanza of its package's copyright file
that covers the folder of the source it is built from (LIBRARY_SOURCES),
else the whole source (Files: *); links.json names that stanza's pattern.

Without dpkg (not Debian) nothing is known of the libraries: the record
names the programs alone.
"""

import argparse
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys

COMMON_LICENSES = "/usr/share/common-licenses"
# The copyright files of glibc and GCC are not machine-readable: the
# licences of what they put into a static program, by SPDX.
SOURCE_LICENCES = {
    "glibc": "LGPL-2.1-or-later AND BSD-3-Clause AND ISC",
    re.compile(r"gcc-[0-9]+"): "GPL-3.0-or-later WITH GCC-exception-3.1",
    # LLVM's runtimes (libc++, libc++abi, libunwind, compiler-rt), which the
    # Windows ARM64 programs embed (tools/mingw-arm64): its copyright file
    # names this licence by a name of its own.
    re.compile(r"llvm-toolchain-[0-9]+"): "Apache-2.0 WITH LLVM-exception",
}
# The folder of its source package that a library is built from, by the
# source package and the name it is installed by, where the package's
# machine-readable copyright file gives that folder a licence of its own:
# the stanza that covers the folder states the library's licence (and its
# stanzas are its notice of its own). Every other file linked in takes the
# licence of the stanza that covers the whole source, Files: *. Debian
# installs winpthreads as libpthread.a too, a copy, which -pthread links.
LIBRARY_SOURCES = {
    ("mingw-w64", "libwinpthread.a"): "mingw-w64-libraries/winpthreads/src",
    ("mingw-w64", "libpthread.a"): "mingw-w64-libraries/winpthreads/src",
}
# Debian's short names of licences (copyright-format 1.0), by SPDX, and the
# file of /usr/share/common-licenses that holds each one's text.
DEBIAN_NAMES = {
    "MIT": "Expat", "LGPL-2.1-or-later": "LGPL-2.1+", "LGPL-2.0-or-later": "LGPL-2+",
    "GPL-2.0-or-later": "GPL-2+", "GPL-3.0-or-later": "GPL-3+", "BSD-3-Clause": "BSD-3-clause",
    "BSD-2-Clause": "BSD-2-clause", "ISC": "ISC", "Zlib": "Zlib", "ZPL-2.1": "ZPL-2.1",
    "Apache-2.0": "Apache-2.0",
}
SPDX_NAMES = {debian.lower(): spdx for spdx, debian in DEBIAN_NAMES.items()}
TEXT_FILES = {"LGPL-2.1-or-later": "LGPL-2.1", "LGPL-2.0-or-later": "LGPL-2",
              "GPL-2.0-or-later": "GPL-2", "GPL-3.0-or-later": "GPL-3",
              "Apache-2.0": "Apache-2.0"}
EXCEPTION = "GCC-exception-3.1"
EXCEPTION_START = "GCC RUNTIME LIBRARY EXCEPTION"
EXCEPTION_END = "requirements of the license of GCC."


# The heading of the map lld writes for a Windows program (lld-link /lldmap),
# whose lines name each section's object: by its path where it was given
# as a file, by its member's name alone where it came from an archive.
LLD_COFF_MAP = re.compile(r"^Address +Size +Align +Out +In +Symbol$")
LLD_COFF_INPUT = re.compile(r"^[0-9a-f]+ [0-9a-f]+ +[0-9]+ {9}(\S.*):\([^()]*\)$")


def map_inputs(path, members=None):
    """The files the link used, in the order of the map: the objects it
    loaded (LOAD lines, but archives) and the archives it took a member of.
    The map's headings are in the linker's language (LANGUAGE, LC_ALL): a
    member taken is known by its line alone, "archive.a(member)" from the
    first column, and LOAD is a keyword of linker scripts, never translated.
    In lld's map of a Windows program a member is known by its name, and
    its archive by `members` (each member's archive, of the packages
    unpacked apart); the build tree's own are left out."""
    used, taken = [], set()
    with open(path, errors="replace") as text:
        lines = text.read().splitlines()
    if lines and LLD_COFF_MAP.match(lines[0]):
        for line in lines[1:]:
            found = LLD_COFF_INPUT.match(line)
            if found:
                name = found.group(1)
                name = name if os.path.isabs(name) else (members or {}).get(name)
                if name and name not in used:
                    used.append(name)
        return used
    for line in lines:
        member = re.match(r"^(\S+\.a)\(([^()]*)\)(\s|$)", line)
        if member:
            taken.add(member.group(1))
    for line in lines:
        loaded = re.match(r"^LOAD (.+)$", line)
        if loaded:
            name = loaded.group(1)
            if name.endswith(".a"):
                if name in taken:
                    used.append(name)
            elif name != "linker stubs":
                used.append(name)
    return used


def dpkg(*arguments):
    done = subprocess.run(arguments, capture_output=True, text=True, check=False)
    return done.stdout if done.returncode == 0 else None


def owners(paths):
    """The package that holds each path, as dpkg -S names it (with its
    architecture where it has one), by the path as given or as its links
    resolve; one dpkg -S for all, which reads the whole database each time."""
    candidates = {path: list(dict.fromkeys((os.path.normpath(path), os.path.realpath(path))))
                  for path in paths}
    asked = sorted({candidate for found in candidates.values() for candidate in found})
    # dpkg -S fails when any path is no package's, but names the others.
    done = subprocess.run(["dpkg", "-S", *asked], capture_output=True, text=True,
                          check=False) if asked else None
    held = {}
    for line in (done.stdout.splitlines() if done else []):
        package, _, owned = line.partition(": ")
        if "," not in package:
            held[owned] = package
    return {path: next((held[c] for c in found if c in held), None)
            for path, found in candidates.items()}


def package_facts(package):
    fields = ["Package", "Architecture", "Version", "source:Package", "source:Version",
              "Built-Using"]
    found = dpkg("dpkg-query", "-W", "-f", "\x1f".join("${%s}" % f for f in fields), package)
    if found is None:
        return None
    facts = dict(zip(fields, found.split("\x1f")))
    # A package that repackages one source's build (Debian's cross and
    # MinGW compilers' libraries) names that source in its Built-Using.
    origin, origin_version = facts["source:Package"], facts["source:Version"]
    built_using = re.findall(r"([a-z0-9][a-z0-9+.-]*) \(= ([^)]+)\)", facts["Built-Using"])
    if len(built_using) == 1:
        origin, origin_version = built_using[0]
    return {"package": facts["Package"], "architecture": facts["Architecture"],
            "version": facts["Version"], "source": origin, "source_version": origin_version,
            "copyright": os.path.join("/usr/share/doc", facts["Package"], "copyright")}


def dep5_stanzas(path):
    """The stanzas of a machine-readable copyright file, or None."""
    try:
        with open(path, errors="replace") as text:
            content = text.read()
    except OSError:
        return None
    if not content.startswith("Format:"):
        return None
    stanzas = []
    for block in re.split(r"\n\s*\n", content):
        fields, last = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and last:
                fields[last] += "\n" + line
            elif ":" in line:
                last, _, value = line.partition(":")
                fields[last] = value.strip()
        stanzas.append((fields, block))
    return stanzas


def spdx_of_debian(expression):
    """An SPDX expression of a copyright file's License: "a and b", "x with
    y exception"."""
    terms = []
    for term in re.split(r"\s+and\s+", expression.strip(), flags=re.I):
        with_exception = re.match(r"^(\S+)\s+with\s+(\S+)\s+exception$", term, re.I)
        name = with_exception.group(1) if with_exception else term
        spdx = SPDX_NAMES.get(name.lower()) or "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-",
                                                                     name)
        if with_exception:
            spdx += f" WITH LicenseRef-{with_exception.group(2)}-exception"
        terms.append(spdx)
    return " AND ".join(terms)


def dep5_pattern(pattern):
    """A pattern of Files as a regular expression, by the copyright format:
    from the source's root, * any characters and ? one, a slash too, and a
    backslash quoting the next."""
    parts = re.findall(r"\\.|.", pattern, re.S)
    return re.compile("".join(".*" if part == "*" else "[^\0]" if part == "?"
                              else re.escape(part[-1]) for part in parts), re.S)


def covering_stanza(stanzas, folder):
    """The Files stanza that covers every file of the source's folder (""
    for the whole source) and the pattern of it that does: the last one,
    as the copyright format has it, of which a pattern matches any name in
    that folder, at any depth. A stanza of some of its files does not."""
    # NUL is in no file's name: only a * stands for it.
    probe = (folder.strip("/") + "/" if folder.strip("/") else "") + "\0"
    found = None
    for fields, block in stanzas:
        for pattern in fields.get("Files", "").split():
            if dep5_pattern(pattern).fullmatch(probe):
                found = (fields, block, pattern)
                break
    return found


def notice_stanzas(stanzas, covering):
    """The library's own stanza, those of files beneath its folder, and the
    stand-alone License paragraphs that hold their licences' texts."""
    fields, block, pattern = covering
    top = pattern[:-1] if pattern.endswith("/*") else None
    if top is None:
        return []
    found = [(fields, block)] + [
        (other, text) for other, text in stanzas if other is not fields and other.get("Files")
        and all(part.startswith(top) for part in other["Files"].split())]
    names = {other.get("License", "").split("\n")[0].lower() for other, _ in found}
    found += [(other, text) for other, text in stanzas if "Files" not in other
              and other.get("License", "").split("\n")[0].lower() in names]
    return found


def licence_of(facts, library):
    """The SPDX licence of a library linked in, the pattern of the stanza
    of its package's copyright file that states it (None where
    SOURCE_LICENCES does), and the stanzas for its notice of its own."""
    for key, licence in SOURCE_LICENCES.items():
        if key == facts["source"] if isinstance(key, str) else key.fullmatch(facts["source"]):
            return licence, None, []
    stanzas = dep5_stanzas(facts["copyright"])
    if not stanzas:
        return "NOASSERTION", None, []
    folder = LIBRARY_SOURCES.get((facts["source"], os.path.basename(library)), "")
    covering = covering_stanza(stanzas, folder)
    if covering is None:
        return "NOASSERTION", None, []
    first = covering[0].get("License", "").split("\n")[0]
    licence = spdx_of_debian(first) if first else "NOASSERTION"
    return licence, covering[2], notice_stanzas(stanzas, covering) if folder else []


def library_record(path, cache, unpacked, held, unpacked_root=None):
    if path in cache:
        return cache[path]
    record = {"path": os.path.normpath(path),
              "linkage": "shared" if re.search(r"\.so(\.|$)", path) else "static"}
    facts = unpacked.get(os.path.normpath(path))
    if facts is not None:
        # Where its package installs it: the same on every machine, where
        # the folder it was unpacked into is not.
        record["installed"] = "/" + os.path.relpath(record["path"], unpacked_root)
    else:
        package = held.get(path)
        facts = package_facts(package) if package else None
    if facts:
        record.update(facts)
        record["licence"], stanza, stanzas = licence_of(facts, path)
        if stanza:
            record["stanza"] = stanza
        if stanzas:
            record["stanzas"] = [block for _, block in stanzas]
    cache[path] = record
    return record


def exception_text(copyright_path):
    with open(copyright_path, errors="replace") as text:
        content = text.read()
    start = content.find(EXCEPTION_START)
    end = content.find(EXCEPTION_END, start)
    if start < 0 or end < 0:
        return None
    return content[start:end + len(EXCEPTION_END)] + "\n"


def expression(parts):
    """The terms of the expressions, each once, joined with AND."""
    terms = []
    for part in parts:
        for term in re.split(r" AND ", part):
            if term not in terms and term != "NOASSERTION":
                terms.append(term)
    return " AND ".join(terms)


def debian_licence(spdx):
    with_exception = re.match(r"^(\S+) WITH (\S+)$", spdx)
    if with_exception:
        return (f"{DEBIAN_NAMES.get(with_exception.group(1), with_exception.group(1))} with "
                f"{with_exception.group(2)} exception")
    return DEBIAN_NAMES.get(spdx, spdx)


def copyright_file(template, libraries, licence, exception):
    """The project's copyright file and a stanza for the programs."""
    with open(template) as text:
        content = text.read().rstrip("\n") + "\n"
    if not libraries:
        return content
    project = re.search(r"^Copyright: (.+)$", content, re.M).group(1)
    sources = {}
    for library in libraries:
        sources.setdefault((library["source"], library["source_version"]), library)
    terms = [debian_licence(term) for term in licence.split(" AND ")]
    stanza = ["", "Files: usr/bin/*", f"Copyright: {project}"]
    stanza += [f" the authors of {source} {version}, as its copyright file names them"
               for source, version in sorted(sources)]
    stanza.append("License: " + " and ".join(terms))
    stanza.append("Comment: The programs are linked statically: they hold parts of these")
    stanza.append(" Debian source packages, which Built-Using names:")
    for (source, version), library in sorted(sources.items()):
        # All that was linked of the source, not its first file's alone.
        carried = expression([other["licence"] for other in libraries
                              if (other["source"], other["source_version"]) == (source, version)])
        stanza.append(f"  {source} {version}: {carried}, as the copyright file")
        stanza.append(f"  of its package {library['package']} states")
    content += "\n".join(stanza) + "\n"
    for term in terms[1:]:
        plain = re.sub(r" with .*$", "", term)
        spdx = SPDX_NAMES.get(plain.lower())
        body = []
        if spdx in TEXT_FILES:
            body.append(f"On Debian systems, the complete text of this licence is in "
                        f"{COMMON_LICENSES}/{TEXT_FILES[spdx]}.")
        else:
            body.append("The licence's text is in the copyright file named above.")
        if " with " in term and exception:
            body.append("")
            body += exception.rstrip("\n").split("\n")
        content += f"\nLicense: {term}\n" + "\n".join(
            " " + line if line.strip() else " ." for line in body) + "\n"
    return content


def write_text(path, text, windows):
    if windows:
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    with open(path, "w", newline="") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--licence", required=True)
    parser.add_argument("--project", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--homepage", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--copyright")
    parser.add_argument("--packages")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("programs", nargs="+")
    arguments = parser.parse_args()
    have_dpkg = shutil.which("dpkg") and shutil.which("dpkg-query")
    cache, programs, unpacked = {}, [], {}
    unpacked_root = None
    members = {}
    if arguments.packages:
        with open(arguments.packages) as index:
            unpacked = json.load(index)
        # Its paths may be in its own folder (tools/mingw-arm64).
        folder = os.path.dirname(os.path.abspath(arguments.packages))
        unpacked = {os.path.normpath(os.path.join(folder, path)):
                    dict(facts, copyright=os.path.join(folder, facts["copyright"]))
                    for path, facts in unpacked.items()}
        # An archive's members, where its entry lists them (tools/mingw-arm64).
        for archive, facts in unpacked.items():
            for member in facts.pop("members", ()):
                members.setdefault(member, archive)
        # The folder the packages were unpacked into, as packages.json lies.
        unpacked_root = os.path.dirname(os.path.abspath(arguments.packages))
    # The build tree's own objects and archives are the project's.
    inputs = {argument: [path for path in map_inputs(argument.partition("=")[2], members)
                         if os.path.isabs(path) and have_dpkg]
              for argument in arguments.programs}
    held = owners({path for paths in inputs.values() for path in paths
                   if os.path.normpath(path) not in unpacked})
    for argument in arguments.programs:
        name = argument.partition("=")[0]
        libraries = []
        for path in inputs[argument]:
            record = library_record(path, cache, unpacked, held, unpacked_root)
            if "package" in record and record not in libraries:
                libraries.append(record)
        program_licence = expression([arguments.licence] + [
            library["licence"] for library in libraries if library["linkage"] == "static"])
        programs.append({"name": name, "libraries": libraries, "licence": program_licence})
    embedded = [library for program in programs for library in program["libraries"]
                if library["linkage"] == "static"]
    licence = expression([arguments.licence] + [library["licence"] for library in embedded])

    out = arguments.out
    texts = os.path.join(out, "texts")
    shutil.rmtree(texts, ignore_errors=True)
    os.makedirs(texts)
    with open(os.path.join(out, "links.json"), "w") as record:
        json.dump({"project": {"name": arguments.project, "version": arguments.version,
                               "homepage": arguments.homepage, "licence": arguments.licence},
                   "target": arguments.target, "licence": licence, "programs": programs},
                  record, indent=1, sort_keys=True)
        record.write("\n")
    sources = sorted({(library["source"], library["source_version"]) for library in embedded})
    with open(os.path.join(out, "built-using"), "w") as field:
        field.write(", ".join(f"{source} (= {version})" for source, version in sources) + "\n")
    with open(os.path.join(out, "licence"), "w") as field:
        field.write(licence + "\n")

    exception = None
    written = {}
    for library in embedded:
        if EXCEPTION in library["licence"] and exception is None:
            exception = exception_text(library["copyright"])
        name = f"{library['source']}-copyright.txt"
        if name not in written and os.path.isfile(library["copyright"]):
            with open(library["copyright"], errors="replace") as text:
                written[name] = text.read()
        # A notice of its own for the library's stanzas, by their folder.
        blocks = library.get("stanzas", [])
        if blocks:
            key = library["stanza"].split("/")[-2] + ".txt"
            written[key] = "\n".join(block.strip("\n") + "\n" for block in blocks)
    for term in licence.split(" AND "):
        plain = re.sub(r" WITH .*$", "", term)
        if plain in TEXT_FILES and os.path.isfile(os.path.join(COMMON_LICENSES,
                                                               TEXT_FILES[plain])):
            with open(os.path.join(COMMON_LICENSES, TEXT_FILES[plain])) as text:
                written[TEXT_FILES[plain] + ".txt"] = text.read()
    if exception:
        written[EXCEPTION + ".txt"] = exception
    for name, text in sorted(written.items()):
        write_text(os.path.join(texts, name), text, arguments.windows)
    if arguments.copyright:
        with open(os.path.join(out, "copyright"), "w") as out_file:
            out_file.write(copyright_file(arguments.copyright, embedded, licence, exception))
    return 0


if __name__ == "__main__":
    sys.exit(main())
