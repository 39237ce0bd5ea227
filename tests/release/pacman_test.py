"""The pacman packages and repositories of the release that release.make
made, as an Arch Linux user meets them, with Debian's pacman: for each
architecture an empty root with a keyring of its own, where the project's key
is added and signed locally as docs/updates.md says (pacman-key --add,
--lsign-key), and a pacman.conf with that page's lines for the repository,
SigLevel = Required. There

  - `pacman -Sy konsola` installs V: the .deb's files under /usr (but
    Debian's own documents) and the licence, and its programs answer the
    transcripts (the ARM ones through qemu-user-static);
  - with the next version's repository published in its place, signed with
    the same key, `pacman -Syu` brings it;
  - a konsola.db changed after signing is refused by `pacman -Sy`;
  - `pacman -R konsola` leaves nothing under /usr.

The check side_by_side runs the source's tools/pacman on copies of the
release's files, without keys, with one TMPDIR, as releases run on one
machine: one killed (the run's process group, SIGKILL) once makepkg builds,
then two at once. Both must make the release's packages, byte for byte,
and leave nothing in TMPDIR but what the killed one left.

    pacman_test.py pacman|side_by_side <cmake> <source dir> <work dir> <version>

The arguments are release_test.py's, whose fixture and helpers it shares.
"""
import ctypes
import datetime
import email.utils
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import time

import changelog
import release_test as release
import report

dnf_test, roots = release.dnf_test, release.roots
apt_test = dnf_test.apt_test
PACKAGE = release.PACKAGE
# Each architecture by pacman's name and the Debian one, of the .deb whose
# files it must hold.
# prctl(2)'s option that makes a process the reaper of its orphaned
# descendants.
PR_SET_CHILD_SUBREAPER = 36
ARCHITECTURES = (("x86_64", "amd64"), ("aarch64", "arm64"), ("armv7h", "armhf"))
# A pacman.conf of the architecture with docs/updates.md's lines for the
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


def repacked(tarball, old, new, path):
    """The tarball whose top folder `old` is called `new`."""
    with tarfile.open(tarball) as source, tarfile.open(path, "w:gz") as target:
        for member in source.getmembers():
            assert member.name == old or member.name.startswith(old + "/"), member.name
            data = source.extractfile(member) if member.isfile() else None
            member.name = new + member.name[len(old):]
            target.addfile(member, data)


def next_source(source, work, version):
    """A copy of the source at the next version, raised as a maintainer
    raises it (project() in CMakeLists.txt and a new top entry in
    packaging/changelog), made afresh each run so that it follows the
    source, for tools/pacman, which reads the version from it."""
    following = apt_test.next_version(version)
    copy = os.path.join(work, "next", f"source-{following}")
    shutil.rmtree(copy, ignore_errors=True)
    def skipped(folder, names):
        """Build trees and a packager's folders at the top, bytecode anywhere."""
        top = os.path.samefile(folder, source)
        return [name for name in names if name == "__pycache__" or top and (
            name in ("build", "debian", ".git", ".pc") or name.startswith("obj-"))]
    shutil.copytree(source, copy, symlinks=True, ignore=skipped)
    lists = os.path.join(copy, "CMakeLists.txt")
    with open(lists) as file:
        text = file.read()
    raised = text.replace(f"project(konsola VERSION {version} ",
                          f"project(konsola VERSION {following} ", 1)
    assert raised != text, "CMakeLists.txt names no project(konsola VERSION ...)"
    with open(lists, "w") as file:
        file.write(raised)
    latest = changelog.latest(copy)
    with open(changelog.path(copy)) as file:
        entries = file.read()
    maintainer = latest["Maintainer"]
    later = email.utils.parsedate_to_datetime(latest["Date"]) + datetime.timedelta(days=1)
    with open(changelog.path(copy), "w") as file:
        file.write(f"konsola ({following}) unstable; urgency=medium\n\n"
                   f"  * The next version, to try an upgrade.\n\n"
                   f" -- {maintainer}  {email.utils.format_datetime(later)}\n\n{entries}")
    return copy


def next_repositories(made, work):
    """The next version's signed pacman repositories, {arch: folder}, as
    tools/pacman makes them with the release's key: run from a copy of the
    source at the next version, on V's static tarballs under the next
    version's names, and V's x86_64 RPM, whose summary, address and licence
    it reads, under the next one's. What pacman -Syu weighs is the package's
    version; the programs in it are V's, built once. (None, what went wrong)
    where it fails."""
    version = made["version"]
    following = apt_test.next_version(version)
    source = next_source(release.SOURCE, work, version)
    out = release.fresh(os.path.join(work, "next-release"))
    sums = []
    for _, _, tarball_arch in release.ARCHITECTURES:
        old = f"{PACKAGE}-{version}-linux-{tarball_arch}"
        new = f"{PACKAGE}-{following}-linux-{tarball_arch}"
        path = os.path.join(out, new + ".tar.gz")
        repacked(os.path.join(made["signed"], old + ".tar.gz"), old, new, path)
        sums.append(f"{hashlib.sha256(release.read(path)).hexdigest()}  {new}.tar.gz\n")
    with open(os.path.join(out, "SHA256SUMS"), "w") as file:
        file.writelines(sums)
    shutil.copyfile(os.path.join(made["signed"], f"{PACKAGE}-{version}-1.x86_64.rpm"),
                    os.path.join(out, f"{PACKAGE}-{following}-1.x86_64.rpm"))
    with release.Keys(work) as keys:
        gnupg = keys.home("next")
        shutil.copytree(os.path.join(made["keys"], "gnupg-release"), gnupg, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("S.*"))
        env = dict(os.environ, GNUPGHOME=gnupg, KONSOLA_SIGNING_KEY=made["key"],
                   SOURCE_DATE_EPOCH=str(made["epoch"] + 86400),
                   TMPDIR=release.fresh(os.path.join(work, "tmp")))
        env.pop("KONSOLA_DOWNLOAD_URL", None)
        token = made.get("token")
        if token:
            # A key on the token: unlocked in the agent with its PIN, as
            # tools/release's probe unlocks it for the tools it runs.
            env["SOFTHSM2_CONF"] = token["SOFTHSM2_CONF"]
            probe = os.path.join(work, "probe")
            release.write(probe, b"probe\n")
            subprocess.run(["gpg", "--batch", "--yes", "--pinentry-mode", "loopback",
                            "--passphrase-file", token["KONSOLA_AUTHENTICODE_PASSWORD_FILE"],
                            "--local-user", made["key"], "--detach-sign", probe], env=env,
                           check=True, capture_output=True)
        done = release.run([os.path.join(source, "tools", "pacman"), out], env=env)
        release.token_daemons(gnupg)
    if done.returncode != 0:
        return None, f"tools/pacman for {following}: status {done.returncode}\n{done.stderr}"
    return {arch: os.path.join(out, "arch", arch) for arch, _ in ARCHITECTURES}, None


def arch_problems(made, work, arch, deb_arch, args, following):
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
            publish(following[arch], address, arch)
            status, output = pacman(root, config, gnupg, "-Syu")
            upgraded = installed(root, config, gnupg)
            if upgraded != f"{apt_test.next_version(version)}-1":
                problems.append(f"pacman -Syu with the next version published gave {upgraded!r}: "
                                f"status {status}\n{output}")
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
    print(f"{arch}: konsola {version} installed by pacman from its repository, the next "
          f"version brought by pacman -Syu, a changed database refused, removed: "
          f"{'failed' if problems else 'passed'}")
    return problems


# --- side_by_side -----------------------------------------------------------

def pacman_input(made, folder):
    """What tools/pacman reads of the release, copied into `folder`, where
    a run of its own writes arch/: the static tarballs, SHA256SUMS and the
    x86_64 RPM."""
    release.fresh(folder)
    version = made["version"]
    names = ["SHA256SUMS", f"{PACKAGE}-{version}-1.x86_64.rpm"] + [
        f"{PACKAGE}-{version}-linux-{tarball_arch}.tar.gz"
        for _, _, tarball_arch in release.ARCHITECTURES]
    for name in names:
        shutil.copyfile(os.path.join(made["signed"], name), os.path.join(folder, name))
    return folder


def started(folder, env):
    """tools/pacman on `folder`, in a session of its own, its output in a
    log beside the folder."""
    with open(folder + ".log", "w") as log:
        return subprocess.Popen([os.path.join(release.SOURCE, "tools", "pacman"), folder],
                                env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)


def said(folder):
    with open(folder + ".log", errors="replace") as log:
        return log.read()[-4000:]


def building(tmp):
    """The folders under `tmp` where makepkg has begun to build, in the
    folder of the architecture that tools/pacman starts first."""
    return [entry.path for entry in os.scandir(tmp)
            if os.path.isdir(os.path.join(entry.path, "x86_64", "build"))]


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def become_subreaper():
    """What a run started leaves behind when it dies comes to this process,
    not to init: fakeroot's daemon makes a session of its own."""
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def kill(process):
    """The run and all it started killed, as kill -9 of its process group
    ends it; then what left the group, which came to this process, the
    subreaper, so that nothing of it outlives the test. Only this process's
    own children are ended: no other run has started yet, and a process of
    another test is never one (its mount namespace, say, may take a number
    that one of the run's had)."""
    os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    while True:
        found = [pid for pid in pids() if parent_of(pid) == os.getpid()]
        if not found:
            return
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass


def build_folders(package):
    """The build folders the package's .BUILDINFO records."""
    done = release.run(["bsdtar", "-xOf", package, ".BUILDINFO"])
    return [line for line in done.stdout.splitlines()
            if line.startswith(("builddir ", "startdir "))]


def side_by_side_problems(made, work):
    version = made["version"]
    scratch = release.fresh(os.path.join(work, "check-pacman-side-by-side"))
    tmp = release.fresh(os.path.join(scratch, "tmp"))
    env = {name: value for name, value in os.environ.items()
           if name not in release.KEY_VARIABLES and name != "KONSOLA_DOWNLOAD_URL"}
    env.update(TMPDIR=tmp, SOURCE_DATE_EPOCH=str(made["epoch"]))
    runs = {name: pacman_input(made, os.path.join(scratch, name))
            for name in ("killed", "first", "second")}
    problems = []
    begun = time.monotonic()
    killed = started(runs["killed"], env)
    # Waits on what the run does, not on a time: the run goes on for
    # seconds after makepkg has begun.
    while not building(tmp) and killed.poll() is None:
        time.sleep(0.01)
    if killed.poll() is not None:
        return [f"the run to be killed ended first, status {killed.returncode}, before makepkg "
                f"had begun:\n{said(runs['killed'])}"]
    kill(killed)
    left = sorted(os.listdir(tmp))
    print(f"a run killed once makepkg had begun ({time.monotonic() - begun:.1f} s), leaving "
          f"{left} in TMPDIR")
    begun = time.monotonic()
    both = {name: started(runs[name], env) for name in ("first", "second")}
    for name, process in both.items():
        if process.wait() != 0:
            problems.append(f"the {name} of two runs at once: status {process.returncode}\n"
                            f"{said(runs[name])}")
    print(f"two runs at once after it: {time.monotonic() - begun:.1f} s")
    if problems:
        return problems
    for arch, _ in ARCHITECTURES:
        name = f"{PACKAGE}-{version}-1-{arch}.pkg.tar.zst"
        genuine = os.path.join(made["signed"], "arch", arch, name)
        for run in ("first", "second"):
            folder = os.path.join(runs[run], "arch", arch)
            made_here = sorted(os.listdir(folder))
            if made_here != [name]:
                problems.append(f"the {run} run made {made_here} in arch/{arch}, not {[name]}")
            elif release.read(os.path.join(folder, name)) != release.read(genuine):
                problems.append(f"the {run} run's {name} is not the release's: .BUILDINFO "
                                f"{build_folders(os.path.join(folder, name))}, the release's "
                                f"{build_folders(genuine)}")
    if sorted(os.listdir(tmp)) != left:
        problems.append(f"the two runs left {sorted(set(os.listdir(tmp)) - set(left))} in "
                        f"TMPDIR")
    return problems


def side_by_side(work):
    made = release.release_record.record(work)
    if not made:
        return 0
    tools = ["makepkg", "bsdtar", "zstd", "fakeroot", "rpm"] + \
        (["setpriv"] if os.geteuid() == 0 else [])
    lacking = release.missing(tools)
    if lacking:
        print(f"skipped: no {', '.join(lacking)}")
        return 0
    needs = release.run([os.path.join(release.SOURCE, "tools", "pacman"), "--needs"])
    if needs.returncode == 0 and needs.stdout.strip():
        print(f"skipped: tools/pacman needs {needs.stdout.strip()}")
        return 0
    problems = [] if needs.returncode == 0 else [
        f"tools/pacman --needs: status {needs.returncode}\n{needs.stderr}"]
    become_subreaper()
    problems += side_by_side_problems(made, work)
    return report.finish(problems, "three runs of tools/pacman on one TMPDIR, one killed and two "
                                   f"at once: {'failed' if problems else 'passed'}")


def main():
    work = sys.argv[4]
    if sys.argv[1] == "side_by_side":
        return side_by_side(work)
    made = release.release_record.record(work)
    if not made:
        return 0
    scratch = release.fresh(os.path.join(work, "check-pacman"))
    reason = release.root_reason(scratch, ["pacman", "pacman-key", "gpg", "gpgconf", "chroot",
                                           "dpkg-deb", "makepkg", "repo-add", "rpm"])
    if reason:
        print(f"skipped: {reason}")
        return 0
    args = {"cmake": sys.argv[2], "source": release.SOURCE}
    following, problem = next_repositories(made, os.path.join(scratch, "next"))
    problems = [problem] if problem else []
    for arch, deb_arch in ARCHITECTURES if following else ():
        problems += arch_problems(made, os.path.join(scratch, arch), arch, deb_arch, args,
                                  following)
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
