"""The release tarball builds as a distribution builds it, unpatched.

    dh_build_test.py <source dir> <work dir> <version> static|shared

The tarball is `git archive --prefix=konsola-<version>/ HEAD`, unpacked in
the work folder beside it as the orig tarball, with a minimal debian/ of a
packager's own written into it: plain `dh $@ --buildsystem=cmake+ninja`
and nothing else for "static", and for "shared" the option that links the
shared C++ runtime, as a distribution builds its packages.
`dpkg-buildpackage -us -uc` then builds the source and binary packages with
Debian's exported flags, dh_auto_test running every test of the tree, with
the network this machine has and as whoever runs this test. It must
succeed; the tree must be as unpacked apart from debian/ and dh's build
folder; the package's dependencies must follow from the runtime asked for;
and its documents must be the packager's, not the project's.

Skipped where the source is not a git checkout of its own, as in such a
build itself: there is no HEAD to archive.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys

PACKAGE = "konsola"
REVISION = "1"
from builder_flags import NAMES as BUILDER_FLAGS
import changelog
import report

CONTROL = """\
Source: konsola
Section: utils
Priority: optional
Maintainer: {maintainer}
Build-Depends: debhelper-compat (= 13), cmake, ninja-build, g++, po4a, libgtest-dev, python3
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: konsola
Architecture: any
Depends: ${{shlibs:Depends}}, ${{misc:Depends}}
Description: console calculator and program launcher with Polish menus
 morvik, a calculator, and pellan, a launcher of the system's programs.
"""
# A packager's plain rules, overriding nothing: nothing downloads, and the
# tests that build trees of their own (label own_tree) are left out unless
# asked for; every other test must pass inside dpkg-buildpackage's
# environment.
RULES = """\
#!/usr/bin/make -f
%:
\tdh $@ --buildsystem=cmake+ninja
"""
# A distribution links the shared C++ runtime, and says so alone.
SHARED_RULES = RULES + """
override_dh_auto_configure:
\tdh_auto_configure -- -DKONSOLA_STATIC_RUNTIME=OFF
"""
CHANGELOG = """\
konsola ({version}-{revision}) unstable; urgency=medium

  * Packaged from the release tarball.

 -- {maintainer}  {date}
"""
COPYRIGHT = """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: konsola

Files: *
Copyright: {holders}
License: Expat
"""


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


def own_checkout(source):
    top = run("git", "-C", source, "rev-parse", "--show-toplevel")
    return top.returncode == 0 and os.path.samefile(top.stdout.strip(), source)


def unpack_tarball(source, work, version):
    """The orig tarball of HEAD in `work`, and the tree unpacked from it."""
    tree = os.path.join(work, f"{PACKAGE}-{version}")
    orig = os.path.join(work, f"{PACKAGE}_{version}.orig.tar.gz")
    subprocess.run(["git", "-C", source, "archive", "--format=tar.gz", "-o", orig,
                    f"--prefix={PACKAGE}-{version}/", "HEAD"], check=True)
    subprocess.run(["tar", "-xzf", orig, "-C", work], check=True)
    return tree


def listing(tree, left_out=()):
    """Every path of the tree with its type, mode and content (a link's
    target), links not followed, but for the top folders `left_out`."""
    found = {}
    for top, dirs, files in os.walk(tree):
        relative = os.path.relpath(top, tree)
        if relative == ".":
            dirs[:] = [d for d in dirs if d not in left_out]
        for name in dirs + files:
            path = os.path.join(top, name)
            stat = os.lstat(path)
            if os.path.islink(path):
                what = "link to " + os.readlink(path)
            elif os.path.isdir(path):
                what = "folder"
            else:
                with open(path, "rb") as file:
                    what = "sha256 " + hashlib.sha256(file.read()).hexdigest()
            found[os.path.normpath(os.path.join(relative, name))] = (oct(stat.st_mode), what)
    return found


def write_debian(tree, source, version, runtime):
    """The packager's debian/, with the maintainer and date of the
    project's latest changelog entry and the holders of its licence."""
    latest = changelog.latest(source)
    maintainer, date = latest["Maintainer"], latest["Date"]
    with open(os.path.join(source, "LICENSE")) as license_file:
        holders = re.search(r"^Copyright \(c\) (.+)$", license_file.read(), re.M).group(1)
    rules = SHARED_RULES if runtime == "shared" else RULES
    texts = {
        "control": CONTROL.format(maintainer=maintainer),
        "rules": rules,
        "changelog": CHANGELOG.format(version=version, revision=REVISION,
                                      maintainer=maintainer, date=date),
        "copyright": COPYRIGHT.format(holders=holders),
        "source/format": "3.0 (quilt)\n",
    }
    for name, text in texts.items():
        path = os.path.join(tree, "debian", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(text)
    os.chmod(os.path.join(tree, "debian/rules"), 0o755)
    return texts


def build(tree, work):
    """dpkg-buildpackage as a packager runs it, with every test, two jobs;
    its output goes to a log beside the tree."""
    # Nothing of this test's own environment, nor of a package build around
    # it (DEB_BUILD_MAINT_OPTIONS, DEB_HOST_ARCH and the rest): the builder
    # sets the flags, and the tree's tests must keep it clean by themselves.
    env = {name: value for name, value in os.environ.items()
           if name not in BUILDER_FLAGS + ("PYTHONDONTWRITEBYTECODE", "SOURCE_DATE_EPOCH")
           and not name.startswith("DEB_")}
    env["DEB_BUILD_OPTIONS"] = "parallel=2"
    log = os.path.join(work, "dpkg-buildpackage.log")
    with open(log, "w") as output:
        status = subprocess.run(["dpkg-buildpackage", "-us", "-uc"], cwd=tree, env=env,
                                stdout=output, stderr=subprocess.STDOUT, check=False).returncode
    with open(log) as output:
        return status, output.read()


def check_tests_ran(log):
    """dh_auto_test ran the tree's tests, all of them passing."""
    if not re.search(r"^100% tests passed, 0 tests failed out of [1-9]", log, re.M):
        return ["dh_auto_test reported no passing test run"]
    return []


def check_runtime(package, runtime):
    """Depends: the shared C++ runtime when asked for, else neither it nor
    libgcc's, which the project links in."""
    depends = run("dpkg-deb", "-f", package, "Depends").stdout.strip()
    print(f"Depends: {depends}")
    names = set(re.findall(r"(?:^|, )([a-z0-9.+-]+)", depends))
    if runtime == "static":
        shared = names & {"libstdc++6", "libgcc-s1"}
        return [f"Depends names {sorted(shared)} of a static runtime"] if shared else []
    return [] if "libstdc++6" in names else [f"Depends lacks libstdc++6: {depends}"]


def check_documents(package, work, texts):
    """The package's documents are the packager's copyright and Debian
    changelog, not the project's Debian-format ones."""
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    doc = os.path.join(root, "usr/share/doc", PACKAGE)
    problems = []
    found = sorted(os.listdir(doc))
    if found != ["changelog.Debian.gz", "copyright"]:
        problems.append(f"usr/share/doc/{PACKAGE} holds {found}")
    with open(os.path.join(doc, "copyright")) as copyright_file:
        if copyright_file.read() != texts["copyright"]:
            problems.append("usr/share/doc/konsola/copyright is not debian/copyright")
    return problems


def main():
    source, work, version, runtime = sys.argv[1:5]
    if not own_checkout(source):
        print(f"skipped: {source} is not a git checkout, so there is no HEAD to archive")
        return 0
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    tree = unpack_tarball(source, work, version)
    before = listing(tree)
    texts = write_debian(tree, source, version, runtime)
    status, log = build(tree, work)
    if status != 0:
        print(log[-30000:])
        print(f"FAIL: dpkg-buildpackage ended with status {status}")
        return 1
    host = run("dpkg-architecture", "-qDEB_HOST_GNU_TYPE").stdout.strip()
    build_dir = "obj-" + host
    problems = check_tests_ran(log)
    after = listing(tree, left_out=("debian", build_dir))
    for path in sorted(set(before) | set(after)):
        if before.get(path) != after.get(path):
            problems.append(f"{path}: unpacked {before.get(path)}, after the build "
                            f"{after.get(path)}")
    arch = run("dpkg", "--print-architecture").stdout.strip()
    package = os.path.join(work, f"{PACKAGE}_{version}-{REVISION}_{arch}.deb")
    if not os.path.exists(package):
        problems.append(f"no {os.path.basename(package)}")
    else:
        problems += check_runtime(package, runtime)
        problems += check_documents(package, work, texts)
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
