"""tools/rebuild on the release release.make made, as an auditor runs it.

    rebuild_test.py <check> <cmake> <source dir> <work dir> <version>

(release_test.py's arguments, whose helpers it uses)

  refused   a release with one byte changed in one of its files, in
            SHA256SUMS or in the build record, a record of another kind and
            one that names a version the archive does not have: each is
            refused before anything is built (status 2), and what is wrong
            is named
  rebuilt   the release made again in a fresh root of its record's packages
            (root, mmdebstrap): every file is "same", status 0, and the
            pacman packages made there are the release's too. It takes the
            .debs apt keeps (/var/cache/apt/archives) where it has them, as
            --debs, and the archive's for the rest; and the Windows ARM64
            toolchain release.make built, as --toolchains, since a fresh
            machine builds it once. Where this machine's
            packages are no longer all in the archive, the release made here
            cannot be rebuilt from it, and the check says so and skips: CI
            rebuilds the release its fresh Debian 13 root made.
"""

import json
import os
import shutil
import subprocess
import sys

import made as release_record
from keys import Keys
import release_test as release
import report

SOURCE, PACKAGE = release.SOURCE, release.PACKAGE
# Where apt keeps the .debs it installed, which the rebuild may take.
APT_ARCHIVES = "/var/cache/apt/archives"
# A version no archive has.
NO_VERSION = "0.0~never-1"
# What tools/rebuild says of a package the record's sources no longer serve,
# and of a tool of no package, where the release made here cannot be rebuilt.
NOT_IN_ARCHIVE = "not in the archive: "
NO_PACKAGE = "which no Debian package holds"


def rebuild(made, folder, *options):
    tool = os.path.join(SOURCE, "tools", "rebuild")
    return release.run([tool, *options, folder])


def linked_copy(made, folder):
    """The release's files of SHA256SUMS, linked: a case replaces the one
    it changes with a file of its own."""
    release.fresh(folder)
    with open(os.path.join(made["signed"], "SHA256SUMS")) as sums:
        names = [line.split("  ", 1)[1].rstrip("\n") for line in sums]
    for name in names + ["SHA256SUMS", "SHA256SUMS.asc"]:
        os.link(os.path.join(made["signed"], name), os.path.join(folder, name))
    return folder


def replaced(folder, name, change):
    """The link `name` replaced by a file of its own, changed: the
    release's file stays as it was."""
    path = os.path.join(folder, name)
    data = release.read(path)
    os.remove(path)
    release.write(path, change(data))


def resigned(folder, keys):
    """SHA256SUMS made again for the files there, and signed with a key of
    the test's own, whose keyring it returns."""
    names = sorted(name for name in os.listdir(folder) if not name.startswith("SHA256SUMS"))
    lines = release.run(["sha256sum", "--", *names], cwd=folder).stdout
    for name in ("SHA256SUMS", "SHA256SUMS.asc"):
        os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, "SHA256SUMS"), "w") as sums:
        sums.write(lines)
    env = dict(os.environ, GNUPGHOME=keys["GNUPGHOME"])
    subprocess.run(["gpg", "--batch", "--armor", "--detach-sign", "--local-user",
                    keys["KONSOLA_SIGNING_KEY"], "--output",
                    os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS")],
                   env=env, check=True, capture_output=True)
    keyring = os.path.join(os.path.dirname(folder), "keyring.gpg")
    with open(keyring, "wb") as out:
        out.write(subprocess.run(["gpg", "--export", keys["KONSOLA_SIGNING_KEY"]], env=env,
                                 check=True, capture_output=True).stdout)
    return keyring


def edited_record(name, edit):
    def change(data):
        statement = json.loads(data)
        edit(statement)
        return (json.dumps(statement, indent=2, sort_keys=True) + "\n").encode()
    return change


def another_kind(statement):
    statement["predicateType"] = "https://slsa.dev/provenance/v0.2"


def unknown_version(statement):
    """One package at a version no archive has; the tools of no package,
    which a record made with a Python of one's own names and which would
    be refused first, left out."""
    dependencies = statement["predicate"]["buildDefinition"]["resolvedDependencies"]
    dependencies[:] = [entry for entry in dependencies if "uri" in entry]
    entry = next(entry for entry in dependencies if entry["name"] == "cmake")
    entry["uri"] = entry["uri"].split("@")[0] + "@" + NO_VERSION + "?" + \
        entry["uri"].split("?")[1]


def check_refused(made, work):
    version = made["version"]
    record, deb = f"{PACKAGE}-{version}.provenance.json", f"{PACKAGE}_{version}_amd64.deb"
    keyring = os.path.join(made["keys"], "public.gpg")
    problems = []
    with Keys(os.path.join(work, "keys")) as keys_made:
        keys = keys_made.make("auditor")
        # What each case changes, whether SHA256SUMS is made and signed
        # again for it, and what the refusal must say.
        cases = (
            ("a byte of the .deb", deb, release.changed, False,
             f"{deb} is not the file SHA256SUMS lists"),
            ("a byte of SHA256SUMS", "SHA256SUMS", release.changed, False,
             "SHA256SUMS.asc is no good signature of SHA256SUMS"),
            ("a byte of the record", record, release.changed, False,
             f"{record} is not the file SHA256SUMS lists"),
            ("a record of another kind", record, edited_record(record, another_kind), True,
             f"{record} is no build record it understands"),
            ("a version the archive lacks", record, edited_record(record, unknown_version), True,
             f"{NOT_IN_ARCHIVE}cmake:"),
        )
        os.makedirs(work, exist_ok=True)
        for what, name, change, signed_again, said in cases:
            folder = linked_copy(made, os.path.join(work, "release"))
            replaced(folder, name, change)
            given_keyring = resigned(folder, keys) if signed_again else keyring
            scratch = os.path.join(work, "rebuild")
            shutil.rmtree(scratch, ignore_errors=True)
            done = rebuild(made, folder, "--keyring", given_keyring, "--work", scratch)
            output = done.stdout + done.stderr
            if done.returncode != 2 or said not in output or "refused" not in output or \
                    os.path.exists(os.path.join(scratch, "root")):
                problems.append(f"{what}: status {done.returncode}, wanted 2 and {said!r}, "
                                f"nothing built:\n{output}")
            else:
                print(f"{what}: refused, {said!r}")
            if what == "a version the archive lacks" and \
                    f"{NOT_IN_ARCHIVE}cmake:amd64 {NO_VERSION}\n" not in done.stdout:
                problems.append(f"{what}: the package and its version not named:\n{output}")
    return problems


def check_rebuilt(made, work):
    if os.geteuid() != 0:
        print("skipped: tools/rebuild needs root, for mmdebstrap and the root's mounts")
        return []
    lacking = [tool for tool in ("mmdebstrap", "unshare", "gpgv") if not shutil.which(tool)]
    if lacking:
        print(f"skipped: no {', '.join(lacking)} (Debian packages mmdebstrap, util-linux, gpgv)")
        return []
    scratch = os.path.join(work, "rebuild")
    shutil.rmtree(scratch, ignore_errors=True)
    options = ["--keyring", os.path.join(made["keys"], "public.gpg"), "--work", scratch]
    if os.path.isdir(APT_ARCHIVES) and any(name.endswith(".deb")
                                           for name in os.listdir(APT_ARCHIVES)):
        options += ["--debs", APT_ARCHIVES]
    # The Windows ARM64 toolchain release.make built, which a fresh machine
    # builds once.
    toolchains = os.path.join(os.path.dirname(made["signed"]), "toolchains")
    if os.path.isdir(toolchains):
        options += ["--toolchains", toolchains]
    done = rebuild(made, made["signed"], *options)
    unserved = [line for line in done.stdout.splitlines() if line.startswith(NOT_IN_ARCHIVE)]
    if done.returncode == 2 and (unserved or NO_PACKAGE in done.stdout):
        # The first line, which CTest reads for the skip.
        why = [f"{len(unserved)} of the packages that made it are no longer there"] if unserved \
            else ["a tool of no Debian package made it"]
        print(f"skipped: the release made here cannot be rebuilt from the archive: {why[0]}")
        print(done.stdout + done.stderr, end="")
        return []
    print(done.stdout + done.stderr, end="")
    with open(os.path.join(made["signed"], "SHA256SUMS")) as sums:
        names = [line.split("  ", 1)[1].rstrip("\n") for line in sums] + ["SHA256SUMS"]
    said = [line for line in done.stdout.splitlines() if line.startswith(("same ", "differs "))]
    wanted = [f"same     {name}" for name in sorted(names[:-1]) + names[-1:]]
    problems = []
    if done.returncode != 0 or said != wanted:
        problems.append(f"tools/rebuild: status {done.returncode}, said {said}, wanted {wanted}")
    # The pacman packages, made after SHA256SUMS, which lists none.
    rebuilt = os.path.join(scratch, "out")
    for arch in sorted(os.listdir(os.path.join(made["signed"], "arch"))):
        folder = os.path.join(made["signed"], "arch", arch)
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".pkg.tar.zst"):
                continue
            ours = os.path.join(rebuilt, "arch", arch, name)
            if not os.path.isfile(ours) or \
                    release.read(ours) != release.read(os.path.join(folder, name)):
                problems.append(f"arch/{arch}/{name} rebuilt is not the release's")
    if not problems:
        shutil.rmtree(scratch, ignore_errors=True)
        print("every file the same rebuilt in a fresh root, and the pacman packages")
    return problems


CHECKS = {"refused": check_refused, "rebuilt": check_rebuilt}


def main():
    check, work = sys.argv[1], sys.argv[4]
    made = release_record.record(work)
    if not made:
        return 0
    return report.finish(CHECKS[check](made, os.path.join(work, "check-rebuild-" + check)))


if __name__ == "__main__":
    sys.exit(main())
