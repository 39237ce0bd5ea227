"""The source is REUSE-clean, as `reuse lint` reads it: every file's
copyright and licence are stated (most by .reuse/dep5, which Debian 12's
reuse reads), and every licence named has its text in LICENSES/.

    reuse_test.py <reuse> <source> <work> [<git>]

It lints the source tree, and, where the source is a git checkout, the
source tarball as tools/release makes it (git archive of HEAD) unpacked
under <work>; then that copy with a file of no stated licence planted in
it naming a licence whose text LICENSES/ lacks, where lint must fail and
name that licence. .reuse/dep5's copyright is
LICENSE's.
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile


def lint(reuse, tree):
    done = subprocess.run([reuse, "--root", tree, "lint"], capture_output=True, text=True,
                          check=False)
    # The list of files can run to hundreds of lines: the end says enough.
    output = (done.stdout + done.stderr).splitlines()
    return done.returncode, "\n".join(output[-60:])


def git_checkout(git, source):
    if not git:
        return False
    found = subprocess.run([git, "-C", source, "rev-parse", "--show-toplevel"],
                           capture_output=True, text=True, check=False)
    return found.returncode == 0 and os.path.samefile(found.stdout.strip(), source)


def unpacked_archive(git, source, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    archive = os.path.join(work, "source.tar")
    with open(archive, "wb") as out:
        subprocess.run([git, "-C", source, "archive", "--format=tar", "--prefix=source/",
                        "HEAD"], stdout=out, check=True)
    with tarfile.open(archive) as tar:
        tar.extractall(work)
    return os.path.join(work, "source")


def dep5_copyright(source):
    """The Copyright of .reuse/dep5's stanza for every file, and LICENSE's
    copyright line without its "Copyright (c) "."""
    with open(os.path.join(source, ".reuse", "dep5")) as dep5:
        stated = re.search(r"^Files: \*\nCopyright: (.+)$", dep5.read(), re.M)
    with open(os.path.join(source, "LICENSE")) as license_file:
        holders = re.search(r"^Copyright \(c\) (.+)$", license_file.read(), re.M)
    return stated and stated.group(1), holders and holders.group(1)


def main():
    reuse, source, work = sys.argv[1:4]
    git = sys.argv[4] if len(sys.argv) > 4 and not sys.argv[4].endswith("-NOTFOUND") else None
    problems = []
    stated, holders = dep5_copyright(source)
    if stated != holders:
        problems.append(f".reuse/dep5 says Copyright: {stated}, LICENSE {holders}")
    status, output = lint(reuse, source)
    if status != 0:
        problems.append(f"reuse lint fails on the source tree:\n{output}")
    if git_checkout(git, source):
        unpacked = unpacked_archive(git, source, work)
        status, output = lint(reuse, unpacked)
        if status != 0:
            problems.append(f"reuse lint fails on the unpacked git archive of HEAD:\n{output}")
        # A file that names a licence of no text in LICENSES/ (the tag is
        # split, or reuse would read it in this file).
        with open(os.path.join(unpacked, "planted.c"), "w") as planted:
            planted.write("/* SPDX" + "-License-Identifier: LicenseRef-Planted */\n")
        status, output = lint(reuse, unpacked)
        if status == 0 or "LicenseRef-Planted" not in output:
            problems.append("reuse lint passed a file whose licence has no text:\n" + output)
        shutil.rmtree(work)
    else:
        print("the source is no git checkout: only the tree itself is linted")
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
