"""The pacman packages and repositories of the release that release.make
made, as an Arch Linux user meets them, with Debian's pacman: for each
architecture an empty root with a keyring of its own, where the project's key
is added and signed locally as the README says (pacman-key --add,
--lsign-key), and a pacman.conf with the README's lines for the repository,
SigLevel = Required. There

  - `pacman -Sy konsola` installs V: the .deb's files under /usr (but
    Debian's own documents) and the licence, and its programs answer the
    transcripts (the ARM ones through qemu-user-static);
  - a konsola.db changed after signing is refused by `pacman -Sy`;
  - `pacman -R konsola` leaves nothing under /usr.

    pacman_test.py pacman <cmake> <source dir> <work dir> <version>

The arguments are release_test.py's, whose fixture and helpers it shares.
"""
import os
import shutil
import subprocess
import sys

import release_test as release

dnf_test, roots = release.dnf_test, release.roots
PACKAGE = release.PACKAGE
# Each architecture by pacman's name and the Debian one, of the .deb whose
# files it must hold.
ARCHITECTURES = (("x86_64", "amd64"), ("aarch64", "arm64"), ("armv7h", "armhf"))
# A pacman.conf of the architecture with the README's lines for the
# repository, at its address here.
CONFIGURATION = """\
[options]
Architecture = {arch}

[konsola]
SigLevel = Required
Server = {url}/arch/$arch
"""


def pacman(root, config, gnupg, *command):
    done = release.run(["pacman", "--root", root.path, "--config", config,
                        "--dbpath", root.at("var/lib/pacman"), "--gpgdir", gnupg,
                        "--cachedir", root.at("var/cache/pacman/pkg"),
                        "--logfile", root.at("var/log/pacman.log"), "--noconfirm", *command])
    return done.returncode, done.stdout + done.stderr


def installed(root, config, gnupg):
    status, output = pacman(root, config, gnupg, "-Q", PACKAGE)
    return output.split()[1] if status == 0 else None


def under_usr(root):
    return {path: what for path, what in roots.listing(root).items() if path.startswith("usr")}


def forged(genuine, folder):
    """The genuine repository with one byte of its signed konsola.db changed."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(genuine, folder)
    release.changed_copy(os.path.join(genuine, f"{PACKAGE}.db"),
                         os.path.join(folder, f"{PACKAGE}.db"))
    return folder


def publish(repository, address, arch):
    shutil.rmtree(address, ignore_errors=True)
    shutil.copytree(repository, os.path.join(address, "arch", arch))


def arch_problems(made, work, arch, deb_arch, args):
    problems = []
    release.fresh(work)
    version = made["version"]
    genuine = os.path.join(made["signed"], "arch", arch)
    wanted = {path: data for path, data in release.deb_files(
        os.path.join(made["signed"], f"{PACKAGE}_{version}_{deb_arch}.deb"),
        os.path.join(work, "deb", arch)).items() if not path.startswith(release.DEBIAN_ONLY)}
    wanted[release.RPM_LICENCE] = release.read(os.path.join(release.SOURCE, "LICENSE"))
    address = os.path.join(work, "published-" + arch)
    config = os.path.join(work, f"pacman-{arch}.conf")
    with open(config, "w") as file:
        file.write(CONFIGURATION.format(arch=arch, url="file://" + address))
    gnupg = release.fresh(os.path.join(work, "gnupg-" + arch))
    os.chmod(gnupg, 0o700)
    try:
        with dnf_test.EmptyRoot(os.path.join(work, "root-" + arch)) as root:
            for folder in ("var/lib/pacman", "var/cache/pacman/pkg", "var/log"):
                os.makedirs(root.at(folder))
            for command in (["--init"], ["--add", os.path.join(made["keys"], "public.asc")],
                            ["--lsign-key", made["key"]]):
                done = release.run(["pacman-key", "--gpgdir", gnupg, *command])
                if done.returncode != 0:
                    return [f"pacman-key {' '.join(command)}: {done.stdout}{done.stderr}"]
            publish(genuine, address, arch)
            status, output = pacman(root, config, gnupg, "-Sy", PACKAGE)
            if installed(root, config, gnupg) != f"{version}-1":
                return [f"pacman -Sy {PACKAGE} gave {installed(root, config, gnupg)!r}: "
                        f"status {status}\n{output}"]
            files = {path: release.read(root.at(path)) for path, what in under_usr(root).items()
                     if what[0].startswith("-")}
            if files != wanted:
                differ = sorted(path for path in set(files) | set(wanted)
                                if files.get(path) != wanted.get(path))
                problems.append(f"pacman -Sy installed other files than the .deb's: {differ}")
            reason = release.foreign_reason(deb_arch)
            if reason:
                print(f"{arch}: the transcripts are left out: {reason}")
            else:
                dnf_test.stand_ins(root)
                problems += roots.transcripts(root, args, os.path.join(work, "transcripts-" + arch))
            publish(forged(genuine, os.path.join(work, "forged-" + arch)), address, arch)
            status, output = pacman(root, config, gnupg, "-Sy")
            if status == 0 or "signature" not in output:
                problems.append(f"pacman -Sy took a konsola.db changed after signing: status "
                                f"{status}\n{output}")
            status, output = pacman(root, config, gnupg, "-R", PACKAGE)
            left = sorted(under_usr(root))
            if status != 0 or left or installed(root, config, gnupg) is not None:
                problems.append(f"pacman -R {PACKAGE}: status {status}, left {left}\n{output}")
    finally:
        subprocess.run(["gpgconf", "--kill", "all"], env=dict(os.environ, GNUPGHOME=gnupg),
                       check=False, capture_output=True)
    print(f"{arch}: konsola {version} installed by pacman from its repository, a changed "
          f"database refused, removed: {'failed' if problems else 'passed'}")
    return problems


def main():
    work = sys.argv[4]
    made = release.what_was_made(work)
    if not made:
        return 0
    scratch = release.fresh(os.path.join(work, "check-pacman"))
    reason = release.root_reason(scratch, ["pacman", "pacman-key", "gpg", "gpgconf", "chroot",
                                           "dpkg-deb"])
    if reason:
        print(f"skipped: {reason}")
        return 0
    args = {"cmake": sys.argv[2], "source": release.SOURCE}
    problems = []
    for arch, deb_arch in ARCHITECTURES:
        problems += arch_problems(made, os.path.join(scratch, arch), arch, deb_arch, args)
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
