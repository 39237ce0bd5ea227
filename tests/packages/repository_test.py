"""The signed apt repository as a user of a Debian release meets it, in a
fresh root of that release and architecture: set up as docs/updates.md says, it
installs version V, refuses a forged index and one signed by another key,
and then brings the next version with `apt-get upgrade`.

    repository_test.py <cmake> <cpack> <source dir> <dev build dir> <work dir>
                       <version> <release> <arch> <dev tree's linking>

The repositories are made by tools/repositories, signed by a throw-away key
of the test's own: V's from the package the package roots test makes, and
the next version's from the same built tree packed under the next version
(cpack -R), as what apt weighs is the version: nothing is built again.
In the root the repository lies at /srv/konsola, so the address is
file:/srv/konsola. It shares the package roots test's roots, its mount
namespace and its reasons to skip.
"""
import os
import re
import shutil
import subprocess
import sys

from keys import Keys
import package_roots_test as roots
import report

IN_ROOT = "/srv/konsola"
URL = "file:" + IN_ROOT
KEYRING = "/etc/apt/keyrings/konsola-archive-keyring.gpg"
TOOLS = ("apt-ftparchive", "gpg", "gpgconf", "dpkg-deb")


def next_version(version):
    major, minor, patch = version.split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


def next_package(args, arch, work):
    """The next version's .deb for `arch`, packed from V's tree."""
    return roots.package(args, arch, work, next_version(args["version"]))


def repository(args, folder, package, key, url=URL, kind="apt"):
    """The `kind` repository (apt or rpm) of `package` in `folder`/`kind`,
    as the release makes it, published at `url`."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(package, folder)
    env = dict(roots.unflagged_environment(), KONSOLA_REPOSITORY_URL=url, **key)
    done = roots.run([os.path.join(args["source"], "tools", "repositories"), folder], env=env)
    if done.returncode != 0:
        raise RuntimeError(f"tools/repositories {folder}:\n{done.stdout}{done.stderr}")
    return os.path.join(folder, kind)


def forged(genuine, folder):
    """The genuine repository with one byte of the signed InRelease changed."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(genuine, folder)
    path = os.path.join(folder, "dists", "stable", "InRelease")
    with open(path) as file:
        text = file.read()
    changed = text.replace("Label: konsola", "Label: konsolb", 1)
    assert changed != text
    with open(path, "w") as file:
        file.write(changed)
    return folder


def publish(root, apt):
    """`apt` as what the address serves, world-readable, as apt's own
    download user reads it."""
    target = root.at(IN_ROOT)
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(apt, os.path.join(target, "apt"))
    for top, folders, files in os.walk(target):
        os.chmod(top, 0o755)
        for name in files:
            os.chmod(os.path.join(top, name), 0o644)


def apt(root, *command):
    done = root.run("apt-get", *command, env=roots.APT_ENVIRONMENT)
    return done.returncode, done.stdout + done.stderr


def installed(root):
    done = root.run("dpkg-query", "-W", "-f", "${Version}", "konsola")
    return done.stdout if done.returncode == 0 else None


def set_up_as_the_readme_says(root):
    """The key into /etc/apt/keyrings and the .sources file into
    sources.list.d, from the published repository. The root's own Debian
    sources are taken away first: konsola needs nothing of them, and the
    test then downloads nothing."""
    for path in ("etc/apt/sources.list", "etc/apt/sources.list.d"):
        target = root.at(path)
        if os.path.isdir(target):
            for name in os.listdir(target):
                os.remove(os.path.join(target, name))
        elif os.path.exists(target):
            os.remove(target)
    problems = []
    for command in (("install", "-d", "-m", "0755", "/etc/apt/keyrings"),
                    ("install", "-m", "0644", f"{IN_ROOT}/apt/konsola-archive-keyring.gpg",
                     KEYRING),
                    ("install", "-m", "0644", f"{IN_ROOT}/apt/konsola.sources",
                     "/etc/apt/sources.list.d/konsola.sources")):
        done = root.run(*command)
        if done.returncode != 0:
            problems.append(f"{' '.join(command)}: {done.stdout}{done.stderr}")
    return problems


def clean_update(root):
    status, output = apt(root, "update")
    if status != 0 or re.search(r"^(W|E|Err):", output, re.M):
        return [f"apt-get update: status {status}\n{output}"]
    return []


def candidate(root):
    done = root.run("apt-cache", "policy", "konsola")
    found = re.search(r"^  Candidate: (\S+)$", done.stdout, re.M)
    return found.group(1) if found else None


def refused(root, apt_folder, what, version):
    """A repository `what` that apt must refuse: the update says so and
    keeps the index it had (apt's status stays 0 where an index was had
    before), and the upgrade after it leaves version `version` installed."""
    publish(root, apt_folder)
    status, output = apt(root, "update")
    problems = []
    if not re.search(r"^Err:.* InRelease$", output, re.M) or candidate(root) != version:
        problems.append(f"apt-get update took {what}: status {status}, candidate "
                        f"{candidate(root)!r}\n{output}")
    status, output = apt(root, "upgrade", "-y")
    if installed(root) != version:
        problems.append(f"after {what}, konsola is {installed(root)!r}, not {version}:\n{output}")
    return problems


def package_paths(deb):
    """The paths `deb` installs, as the root's listing names them."""
    listed = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True,
                            check=True).stdout
    names = subprocess.run(["tar", "-t"], input=listed, capture_output=True,
                           check=True).stdout.decode().splitlines()
    return {os.path.normpath(name).lstrip("./") for name in names} - {"", "."}


def files_after_upgrade(base, after, deb):
    """After the upgrade the root holds what it held before konsola came,
    the new package's files and dpkg's records of it, and nothing else."""
    new = package_paths(deb)

    def counted(path):
        return not (roots.bookkeeping(path) or path.startswith(IN_ROOT.lstrip("/") + "/")
                    or path.startswith("var/lib/dpkg/info/konsola.")
                    or path.startswith("var/lib/apt/lists/"))
    problems = [f"/{path} is missing after the upgrade" for path in sorted(new - set(after))]
    for path in sorted(set(after) - set(base) - new):
        if counted(path):
            problems.append(f"/{path} is left after the upgrade: not in the new package")
    for path in sorted(set(base) - set(after)):
        if counted(path):
            problems.append(f"/{path} is gone after the upgrade")
    return problems


def main():
    cmake, cpack, source, dev, work_root, version, release, arch, linking = sys.argv[1:10]
    args = {"cmake": cmake, "cpack": cpack, "source": source, "dev": dev, "work": work_root,
            "version": version}
    work = os.path.join(work_root, f"upgrade-{release}-{arch}")
    mirror = roots.machine_mirror()
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    reason = (roots.not_meant_for(release, arch, linking, roots.machine_codename())
              or (f"no {', '.join(missing)} (Debian packages apt-utils, gnupg and dpkg)"
                  if missing else roots.skip_reason(work_root, arch, mirror)))
    if reason:
        print(f"skipped: {reason}")
        return 0
    os.makedirs(work, exist_ok=True)
    tarball, problem = roots.root_tarball(os.path.join(work_root, "roots"), release, arch, mirror)
    old_deb, problem = (None, problem) if problem else roots.package(args, arch, work)
    new_deb, problem = (None, problem) if problem else next_package(args, arch, work)
    if problem:
        print(problem)
        return 1
    following = next_version(version)
    with Keys(work) as keys:
        key, other_key = keys.make("release"), keys.make("other")
        old = repository(args, os.path.join(work, "old"), old_deb, key)
        new = repository(args, os.path.join(work, "new"), new_deb, key)
        other = repository(args, os.path.join(work, "other"), new_deb, other_key)
    changed = forged(new, os.path.join(work, "forged"))
    problems = []
    with roots.Root(tarball, os.path.join(work, "root")) as root:
        roots.prepare(root, old_deb)
        publish(root, old)
        problems += set_up_as_the_readme_says(root) or clean_update(root)
        base = roots.listing(root)
        status, output = apt(root, "install", "-y", "konsola")
        if not problems and installed(root) != version:
            problems.append(f"apt-get install konsola gave {installed(root)!r}, not {version}: "
                            f"status {status}\n{output}")
        if not problems:
            problems += roots.transcripts(root, args, work)
            problems += refused(root, changed, "an InRelease changed after signing", version)
            problems += refused(root, other, "a repository signed by another key", version)
            publish(root, new)
            problems += clean_update(root)
            status, output = apt(root, "upgrade", "-y")
            if installed(root) != following:
                problems.append(f"apt-get upgrade gave {installed(root)!r}, not {following}: "
                                f"status {status}\n{output}")
            else:
                problems += roots.transcripts(root, args, work)
                problems += files_after_upgrade(base, roots.listing(root), new_deb)
    return report.finish(problems, f"{release} {arch}: {version} installed from the repository, "
                                   f"then {following}: {'failed' if problems else 'passed'}")


if __name__ == "__main__":
    sys.exit(main())
