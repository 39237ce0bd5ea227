"""The Debian package as a user gets it: made by cpack from the build tree,
passed by lintian with no tag at any level but one, and, unpacked by dpkg-deb,
holding the programs, their manual pages in English and Polish, which man-db
picks by the language asked for, the licence and the changelog, the
desktop entries, icons and AppStream metainfo, with the control fields the
package promises, and the dependencies that follow from how the build links
the programs (KONSOLA_LINKING, cmake/build/static_runtime.cmake): none for fully
static programs, the C library alone with only the C++ runtime linked in,
and the C library, libgcc-s1 and libstdc++6 with KONSOLA_STATIC_RUNTIME=OFF.

    deb_test.py <cpack> <CPackConfig.cmake> <work dir> <source dir> <version> <linking> <c++>

<linking> is static-pie, static, runtime or shared; <c++> the compiler, which
finds the static libraries that Built-Using must name.
"""

import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile

FILES = {
    "usr/bin/morvik": 0o755,
    "usr/bin/pellan": 0o755,
    "usr/share/man/man1/morvik.1.gz": 0o644,
    "usr/share/man/man1/pellan.1.gz": 0o644,
    "usr/share/man/pl/man1/morvik.1.gz": 0o644,
    "usr/share/man/pl/man1/pellan.1.gz": 0o644,
    "usr/share/doc/konsola/copyright": 0o644,
    "usr/share/doc/konsola/changelog.gz": 0o644,
    "usr/share/applications/org.example.morvik.desktop": 0o644,
    "usr/share/applications/org.example.pellan.desktop": 0o644,
    "usr/share/icons/hicolor/scalable/apps/org.example.morvik.svg": 0o644,
    "usr/share/icons/hicolor/scalable/apps/org.example.pellan.svg": 0o644,
    "usr/share/metainfo/org.example.morvik.metainfo.xml": 0o644,
    "usr/share/metainfo/org.example.pellan.metainfo.xml": 0o644,
}
DIRECTORIES = {"usr", "usr/bin", "usr/share", "usr/share/doc", "usr/share/doc/konsola",
               "usr/share/man", "usr/share/man/man1", "usr/share/man/pl",
               "usr/share/man/pl/man1", "usr/share/applications",
               "usr/share/icons", "usr/share/icons/hicolor", "usr/share/icons/hicolor/scalable",
               "usr/share/icons/hicolor/scalable/apps", "usr/share/metainfo"}
# The desktop entries and metainfo as the build tree made them, the icons as
# the source holds them.
DESKTOP_FILES = {
    "usr/share/applications/org.example.morvik.desktop":
        ("build", "desktop/org.example.morvik.desktop"),
    "usr/share/applications/org.example.pellan.desktop":
        ("build", "desktop/org.example.pellan.desktop"),
    "usr/share/metainfo/org.example.morvik.metainfo.xml":
        ("build", "desktop/org.example.morvik.metainfo.xml"),
    "usr/share/metainfo/org.example.pellan.metainfo.xml":
        ("build", "desktop/org.example.pellan.metainfo.xml"),
    "usr/share/icons/hicolor/scalable/apps/org.example.morvik.svg":
        ("source", "packaging/icons/morvik.svg"),
    "usr/share/icons/hicolor/scalable/apps/org.example.pellan.svg":
        ("source", "packaging/icons/pellan.svg"),
}
FIELDS = {"Package", "Version", "Architecture", "Maintainer", "Installed-Size", "Suggests",
          "Section", "Priority", "Description", "Source", "Built-Using"}
# The static libraries whose Debian source packages Built-Using must name
# (Debian Policy 7.8), as the compiler finds them: every way of linking puts
# in at least the start files of the C library and of GCC's runtime.
EMBEDDED = ("libc.a", "libstdc++.a")
# The licences the copyright file must name for what the programs embed.
EMBEDDED_LICENCES = ("LGPL-2.1+", "GPL-3+ with GCC-exception-3.1 exception")
# The shared libraries each way of linking loads, as dpkg-shlibdeps names
# their packages.
DEPENDS = {
    "static-pie": [],
    "static": [],
    "runtime": ["libc6"],
    "shared": ["libc6", "libgcc-s1", "libstdc++6"],
}
# The tag each fully static way of linking raises, overridden in the package.
OVERRIDDEN = {"static-pie": "shared-library-lacks-prerequisites",
              "static": "statically-linked-binary"}
OVERRIDES = "usr/share/lintian/overrides/konsola"
EXPLAINED_TAG = re.compile(
    r"I: konsola: hardening-no-fortify-functions \[usr/bin/(morvik|pellan)\]")
COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


def make_package(cpack, config, work, version):
    shutil.rmtree(work, ignore_errors=True)
    made = run(cpack, "-G", "DEB", "--config", config, "-B", work)
    arch = run("dpkg", "--print-architecture").stdout.strip()
    return os.path.join(work, f"konsola_{version}_{arch}.deb"), made


def lintian(package):
    """lintian at its strictest: any tag of any level fails, but the one the
    packaging notes explain (docs/packaging.md, "lintian": no libc call in the
    programs can be fortified)."""
    checked = run("lintian", "--pedantic", "--display-info", "--display-experimental",
                  "--tag-display-limit", "0", package)
    tags = [line for line in checked.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    print("lintian:", *(tags or ["no tags"]), sep="\n  ")
    bad = [tag for tag in tags if not EXPLAINED_TAG.fullmatch(tag)]
    if checked.returncode != 0 or bad:
        return [f"lintian: status {checked.returncode}, {bad}\n{checked.stderr}"]
    return []


def check_listing(package, linking):
    """Exactly the files and folders expected, owned by root, with their modes."""
    problems = []
    files, directories = dict(FILES), set(DIRECTORIES)
    if linking in OVERRIDDEN:
        files[OVERRIDES] = 0o644
        directories |= {"usr/share/lintian", "usr/share/lintian/overrides"}
    found = {}
    for line in run("dpkg-deb", "-c", package).stdout.splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        path = path.removeprefix("./").rstrip("/")
        if path:
            found[path] = (mode, owner)
    expected = {path: ("-" + rwx(mode), "root/root") for path, mode in files.items()}
    expected.update({path: ("d" + rwx(0o755), "root/root") for path in directories})
    for path in sorted(set(found) | set(expected)):
        if found.get(path) != expected.get(path):
            problems.append(f"{path}: in the package {found.get(path)}, "
                            f"expected {expected.get(path)}")
    return problems


def rwx(mode):
    return "".join(c if mode & (1 << (8 - i)) else "-" for i, c in enumerate("rwxrwxrwx"))


def gunzipped(path, problems):
    """The text of a file compressed as Debian wants: at the highest level,
    and without a name or a time, so that the build is reproducible."""
    with open(path, "rb") as compressed:
        data = compressed.read()
    flags, mtime, extra = data[3], data[4:8], data[8]
    if flags & 0x08 or mtime != b"\0\0\0\0" or extra != 2:
        problems.append(f"{path}: not gzip -9n "
                        f"(flags {flags:#x}, mtime {mtime.hex()}, xfl {extra})")
    return gzip.decompress(data)


def check_documents(root, source, build):
    problems = []
    for page in ("morvik.1", "pellan.1"):
        # The English page of the source, the Polish one as po4a made it.
        for folder, origin in (("man1", os.path.join(source, "man", page)),
                               ("pl/man1", os.path.join(build, "man", "pl", page))):
            with open(origin, "rb") as original:
                if gunzipped(os.path.join(root, "usr/share/man", folder, page + ".gz"),
                             problems) != original.read():
                    problems.append(f"{folder}/{page}.gz is not {origin}")
    doc = os.path.join(root, "usr/share/doc/konsola")
    changelog = gunzipped(os.path.join(doc, "changelog.gz"), problems)
    with open(os.path.join(source, "packaging/changelog"), "rb") as original:
        if changelog != original.read():
            problems.append("changelog.gz is not packaging/changelog")
    problems += check_copyright(os.path.join(doc, "copyright"), os.path.join(source, "LICENSE"))
    return problems


def check_copyright(path, license_path):
    """The machine-readable format, with every file under LICENSE's holders
    and licence, and that licence's text in full; then the programs, under
    that licence and those of what they embed, each of which has a License
    paragraph of its own, the GPL's holding the GCC Runtime Library
    Exception's text."""
    with open(path) as copyright_file:
        text = copyright_file.read()
    paragraphs = [paragraph_fields(p) for p in text.split("\n\n")]
    with open(license_path) as license_file:
        license_text = license_file.read()
    holders = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M).group(1)
    permission = license_text.split(holders + "\n\n", 1)[1].strip()
    header, files, licence, programs = (paragraphs + [{}, {}, {}, {}])[:4]
    problems = []
    # An empty line of a field's text is " .": white space alone is not allowed.
    if re.search(r"^[ \t]+$", text, re.M):
        problems.append("copyright: a line of white space alone")
    if header.get("Format") != COPYRIGHT_FORMAT or header.get("Upstream-Name") != "konsola":
        problems.append(f"copyright: header {header}")
    if files != {"Files": "*", "Copyright": holders, "License": "Expat"}:
        problems.append(f"copyright: Files paragraph {files}")
    if licence.get("License", "").split("\n", 1) != ["Expat", permission]:
        problems.append(f"copyright: License paragraph is not LICENSE's text:\n{licence}")
    named = programs.get("License", "").split(" and ")
    if programs.get("Files") != "usr/bin/*" or named[:1] != ["Expat"] or \
            any(embedded not in named for embedded in EMBEDDED_LICENCES):
        problems.append(f"copyright: the programs' paragraph {programs}")
    texts = {p["License"].split("\n", 1)[0]: p["License"] for p in paragraphs[4:]
             if set(p) == {"License"}}
    if sorted(texts) != sorted(named[1:]) or len(paragraphs) != 4 + len(texts):
        problems.append(f"copyright: License paragraphs {sorted(texts)}, expected one for each "
                        f"of {named[1:]}")
    for name, text in texts.items():
        common = re.match(r"^(L?GPL)-([0-9.]+)\+", name)
        if common and f"/usr/share/common-licenses/{common.group(1)}-{common.group(2)}" \
                not in text:
            problems.append(f"copyright: License {name} names no /usr/share/common-licenses")
    exception = texts.get("GPL-3+ with GCC-exception-3.1 exception", "")
    if "GCC RUNTIME LIBRARY EXCEPTION" not in exception or "No Weakening" not in exception:
        problems.append("copyright: no text of the GCC Runtime Library Exception")
    return problems


def paragraph_fields(paragraph):
    """Fields of a deb822 paragraph, continuation lines unindented, with
    " ." as an empty line."""
    fields = {}
    name = None
    for line in paragraph.strip("\n").split("\n"):
        if line.startswith(" ") and name:
            fields[name] += "\n" + ("" if line == " ." else line[1:])
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def check_desktop_files(root, source, build):
    """The entries, metainfo and icons are the build's and the source's own."""
    problems = []
    for installed, (tree, path) in DESKTOP_FILES.items():
        origin = os.path.join({"build": build, "source": source}[tree], path)
        with open(os.path.join(root, installed), "rb") as packaged, open(origin, "rb") as made:
            if packaged.read() != made.read():
                problems.append(f"{installed} is not {origin}")
    return problems


def check_man_db(root):
    """man-db, given the package's pages alone (MANPATH), finds the Polish
    page for Polish and the English one for C, and shows each in its
    language."""
    problems = []
    env = dict(os.environ, MANPATH=os.path.join(root, "usr/share/man"), LC_ALL="C.UTF-8",
               MANPAGER="cat", PAGER="cat", MANWIDTH="80")
    for language, folder, heading in (("pl", "pl/man1", "NAZWA"), ("C", "man1", "NAME")):
        for program in ("morvik", "pellan"):
            expected = os.path.join(root, "usr/share/man", folder, program + ".1.gz")
            found = run("man", "-w", "-L", language, program, env=env)
            if found.stdout.strip() != expected:
                problems.append(f"man -w -L {language} {program}: {found.stdout.strip()!r} "
                                f"{found.stderr.strip()}, not {expected}")
            shown = run("man", "-L", language, program, env=env)
            if heading not in shown.stdout.splitlines():
                problems.append(f"man -L {language} {program} shows no {heading}")
    return problems


def check_control_members(package):
    """No maintainer scripts: the caches of the desktop entries and icons are
    refreshed by the triggers of desktop-file-utils and hicolor-icon-theme."""
    control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", package], capture_output=True)
    with tarfile.open(fileobj=io.BytesIO(control.stdout)) as archive:
        found = sorted(name.removeprefix("./") for name in archive.getnames() if name != ".")
    if found != ["control", "md5sums"]:
        return [f"control archive holds {found}, expected only control and md5sums"]
    return []


def check_overrides(root, linking):
    """A fully static build overrides the one tag its linking raises, for
    each program, and says why; any other build needs no override."""
    path = os.path.join(root, OVERRIDES)
    if linking not in OVERRIDDEN:
        return [f"{OVERRIDES} in a {linking} build"] if os.path.exists(path) else []
    with open(path) as overrides:
        lines = overrides.read().splitlines()
    tags = sorted(line for line in lines if line and not line.startswith("#"))
    expected = [f"konsola: {OVERRIDDEN[linking]} [usr/bin/{program}]"
                for program in ("morvik", "pellan")]
    problems = [] if tags == expected else [f"{OVERRIDES}: {tags}, expected {expected}"]
    if not lines or not lines[0].startswith("# "):
        problems.append(f"{OVERRIDES} gives no reason first")
    return problems


def built_using(compiler):
    """Built-Using as Debian writes it: the source package, and its version,
    of each library of EMBEDDED the compiler links, sorted."""
    sources = set()
    for library in EMBEDDED:
        path = os.path.realpath(run(compiler, f"-print-file-name={library}").stdout.strip())
        package = run("dpkg", "-S", path).stdout.split(": ")[0]
        sources.add(run("dpkg-query", "-W", "-f", "${source:Package} (= ${source:Version})",
                        package).stdout)
    return ", ".join(sorted(sources))


def check_control(package, root, version, linking, compiler):
    problems = []
    fields = paragraph_fields(run("dpkg-deb", "-f", package).stdout)
    changelog_gz = os.path.join(root, "usr/share/doc/konsola/changelog.gz")
    changelog = paragraph_fields(run("dpkg-parsechangelog", "-l", changelog_gz).stdout)
    expected = {
        "Package": "konsola",
        "Version": version,
        "Architecture": run("dpkg", "--print-architecture").stdout.strip(),
        "Section": "utils",
        "Priority": "optional",
        "Suggests": "xdg-utils, x-terminal-emulator",
        "Maintainer": changelog.get("Maintainer"),
        "Source": "konsola",
        "Built-Using": built_using(compiler),
    }
    for name, value in expected.items():
        if fields.get(name) != value:
            problems.append(f"control field {name}: {fields.get(name)!r}, expected {value!r}")
    if changelog.get("Version") != version:
        problems.append(f"the changelog's latest entry is {changelog.get('Version')}")
    # The libraries the programs load, each with the version dpkg-shlibdeps
    # found they need; none at all for fully static programs.
    depends = fields.pop("Depends", "")
    wanted = DEPENDS[linking]
    found = sorted(re.findall(r"([a-z0-9.+-]+) \(>= [0-9][0-9.~+-]*\)", depends))
    if found != wanted or ", ".join(re.findall(r"[a-z0-9.+-]+ \([^)]*\)", depends)) != depends:
        problems.append(f"control field Depends: {depends!r}, expected {wanted or 'none'}")
    summary, _, extended = fields.get("Description", "").partition("\n")
    if not summary or len(summary) > 80 or "morvik" not in extended or "pellan" not in extended:
        problems.append(f"control field Description: {fields.get('Description')!r}")
    if set(fields) != FIELDS:
        problems.append(f"control fields {sorted(fields)}, expected {sorted(FIELDS)}")
    return problems


def check_programs(root, source):
    """The packaged programs are the whole programs: a transcript each."""
    problems = []
    for program, case in (("morvik", "area_road_of_a_request"),
                          ("pellan", "every_choice_and_type_ahead")):
        base = os.path.join(source, "tests/transcripts", program, case)
        with open(base + ".in", "rb") as typed, open(base + ".out", "rb") as out:
            ran = subprocess.run([os.path.join(root, "usr/bin", program)], stdin=typed,
                                 capture_output=True, env=dict(os.environ, PATH=""), check=False)
            if ran.stdout != out.read():
                problems.append(f"usr/bin/{program} does not write {case}.out")
    return problems


def main():
    cpack, config, work, source, version, linking, compiler = sys.argv[1:8]
    package, made = make_package(cpack, config, work, version)
    if made.returncode != 0 or not os.path.exists(package):
        print(f"cpack made no {os.path.basename(package)}:\n{made.stdout}{made.stderr}")
        return 1
    root = os.path.join(work, "root")
    unpacked = run("dpkg-deb", "-x", package, root)
    if unpacked.returncode != 0:
        print(f"dpkg-deb -x: {unpacked.stderr}")
        return 1
    problems = lintian(package)
    problems += check_listing(package, linking)
    problems += check_overrides(root, linking)
    problems += check_documents(root, source, os.path.dirname(config))
    problems += check_man_db(root)
    problems += check_desktop_files(root, source, os.path.dirname(config))
    problems += check_control(package, root, version, linking, compiler)
    problems += check_control_members(package)
    problems += check_programs(root, source)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
