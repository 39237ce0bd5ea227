"""The signed RPM repository as a dnf user meets it, in an empty root
(dnf --installroot): with the release's konsola.repo, the address a local
path, `dnf install konsola` installs version V, whose programs answer the
transcripts; rpm -K finds every package's signature good; a repomd.xml
changed after signing is refused; and `dnf upgrade` brings the next
version.

    dnf_repository_test.py <cmake> <cpack> <source dir> <dev build dir> <work dir>
                           <version> <linking>

V's RPM is made by cpack from the dev tree, and the next version's from the
same tree under the next version (cpack -R), as the apt repository test
makes its next .deb: nothing is built again. <linking> is
how the programs link (KONSOLA_LINKING): only fully static ones run in a
root that holds nothing else. The programs run in the root through chroot, in a mount
namespace of the test's own, where the host's /dev is bound read-only.
"""
import os
import shutil
import sys

from keys import Keys, end_agents
import package_roots_test as roots
import repository_test as apt_test
import report

TOOLS = ("dnf", "rpm", "rpmsign", "createrepo_c", "gpg", "gpgconf")
# The parent of each user's runtime folder, as systemd-logind makes them.
USER_RUNTIME = "/run/user"


class EmptyRoot(roots.Root):
    """An empty folder for dnf's --installroot, in memory as a Root is,
    with /dev bound read-only for the programs run in it until the block
    ends."""

    def __init__(self, folder):
        super().__init__(None, folder)

    def __enter__(self):
        roots.remove_unmounted(self.path)
        os.makedirs(self.path)
        try:
            self.in_memory()
            os.makedirs(self.at("dev"))
            self.mount("/dev", "dev", None, roots.MS_BIND)
            roots.mount(None, self.at("dev"), None,
                        roots.MS_REMOUNT | roots.MS_BIND | roots.MS_RDONLY)
        except BaseException:
            self.__exit__()
            raise
        return self


def rpm_package(args, folder, version):
    """The dev tree's RPM, packed as version `version`."""
    shutil.rmtree(folder, ignore_errors=True)
    done = roots.run([args["cpack"], "-G", "RPM", "--config",
                      os.path.join(args["dev"], "CPackConfig.cmake"), "-B", folder,
                      "-R", version], env=roots.unflagged_environment())
    rpm = os.path.join(folder, f"konsola-{version}-1.x86_64.rpm")
    if done.returncode != 0 or not os.path.exists(rpm):
        return None, f"cpack made no {os.path.basename(rpm)}:\n{done.stdout}{done.stderr}"
    return rpm, None


def packages(args, work):
    """V's RPM and the next version's, as the repository tests take them:
    (V's, the next one's, None), or (None, None, what went wrong)."""
    old_rpm, problem = rpm_package(args, os.path.join(work, "rpm-old"), args["version"])
    if not problem:
        new_rpm, problem = rpm_package(args, os.path.join(work, "rpm-new"),
                                       apt_test.next_version(args["version"]))
    return (None, None, problem) if problem else (old_rpm, new_rpm, None)


def forged(genuine, folder):
    """The genuine repository with one byte of the signed repomd.xml changed."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(genuine, folder)
    path = os.path.join(folder, "repodata", "repomd.xml")
    with open(path) as file:
        text = file.read()
    changed = text.replace("<revision>", "<revision>1", 1)
    assert changed != text
    with open(path, "w") as file:
        file.write(changed)
    return folder


def publish(repository_folder, address):
    """`repository_folder` as what the address serves: its rpm/, which the
    .repo file names."""
    shutil.rmtree(address, ignore_errors=True)
    shutil.copytree(repository_folder, os.path.join(address, "rpm"))


# Debian's rpm keeps its database in the home folder (%_dbpath ~/.rpmdb);
# dnf and rpm here both read the test's own macros, which put it where
# Fedora's rpm does.
RPM_DATABASE = "usr/lib/sysimage/rpm"
RPM_MACROS = f"%_dbpath /{RPM_DATABASE}\n"


def tool_environment(work):
    """The environment dnf and zypper run in: rpm's macros in a home of the
    test's own, and their temporary folders (zypper's ZYPPTMPDIR, where it
    keeps the keyrings it checks signatures with) in the work folder, whose
    agents keys.end_agents then ends."""
    with open(os.path.join(work, ".rpmmacros"), "w") as macros:
        macros.write(RPM_MACROS)
    tmp = os.path.join(work, "tmp")
    os.makedirs(tmp, exist_ok=True)
    return dict(roots.SYSTEM_ENVIRONMENT, HOME=work, TMPDIR=tmp, ZYPPTMPDIR=tmp)


def dnf(work, root, *command):
    """dnf on the root, with the release's .repo file alone for its sources."""
    done = roots.run(["dnf", "-y", "--installroot", root.path, "--releasever", "1",
                      "--setopt", f"reposdir={os.path.join(work, 'repos')}",
                      "--setopt", f"cachedir={os.path.join(work, 'cache')}",
                      "--setopt", "install_weak_deps=False", *command],
                     env=tool_environment(work))
    return done.returncode, done.stdout + done.stderr


def installed(work, root):
    done = roots.run(["rpm", "--root", root.path, "-q", "--qf", "%{VERSION}", "konsola"],
                     env=tool_environment(work))
    return done.stdout if done.returncode == 0 else None


def signatures(work, root, folder):
    problems = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".rpm"):
            done = roots.run(["rpm", "--root", root.path, "-K", os.path.join(folder, name)],
                             env=tool_environment(work))
            if done.returncode != 0 or not done.stdout.rstrip().endswith("signatures OK"):
                problems.append(f"rpm -K {name}: {done.stdout}{done.stderr}")
    return problems


def stand_ins(root, morvik="usr/bin/morvik"):
    """What pellan's transcripts start, in a root with no shell: the only
    program there, morvik (at `morvik` in the root), which pellan starts on
    /dev/null, where it ends at once."""
    quiet = root.at(os.path.join(roots.CHECK, "quiet"))
    os.makedirs(quiet)
    for name in roots.QUIET:
        shutil.copy(root.at(morvik), os.path.join(quiet, name))


def skip_reason(tools, tool_package, linking, work_root):
    """Why an RPM repository test cannot run here, or None, having entered a
    mount namespace of its own: it needs `tools` (`tool_package` among their
    packages), root, amd64 and fully static programs."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        return (f"no {', '.join(missing)} (Debian packages {tool_package}, rpm, createrepo-c "
                "and gnupg)")
    if not linking.startswith("static"):
        return f"the programs link {linking}, and run only where their libraries are"
    return roots.amd64_root_reason(work_root, "the packages")


def main():
    cmake, cpack, source, dev, work_root, version, linking = sys.argv[1:8]
    args = {"cmake": cmake, "cpack": cpack, "source": source, "dev": dev, "work": work_root,
            "version": version}
    work = os.path.join(work_root, "upgrade-dnf")
    reason = skip_reason(TOOLS, "dnf", linking, work_root)
    if reason:
        print(f"skipped: {reason}")
        return 0
    # dnf's librepo makes root's /run/user/0 for gpg's sockets, on the host
    # even with --installroot: there gpg would keep every later test's
    # agent sockets. In this namespace it lies in memory, gone at the end.
    if os.path.isdir(USER_RUNTIME):
        roots.mount("tmpfs", USER_RUNTIME, "tmpfs", 0, "mode=0755")
    following = apt_test.next_version(version)
    old_rpm, new_rpm, problem = packages(args, work)
    if problem:
        print(problem)
        return 1
    address = os.path.join(work, "published")
    url = "file://" + address
    with Keys(work) as keys:
        key = keys.make("release")
        old = apt_test.repository(args, os.path.join(work, "old"), old_rpm, key, url, "rpm")
        new = apt_test.repository(args, os.path.join(work, "new"), new_rpm, key, url, "rpm")
    changed = forged(new, os.path.join(work, "forged"))
    repos = os.path.join(work, "repos")
    shutil.rmtree(repos, ignore_errors=True)
    shutil.rmtree(os.path.join(work, "cache"), ignore_errors=True)
    os.makedirs(repos)
    shutil.copy(os.path.join(old, "konsola.repo"), repos)
    problems = []
    with EmptyRoot(os.path.join(work, "root")) as root:
        publish(old, address)
        status, output = dnf(work, root, "install", "konsola")
        if installed(work, root) != version:
            problems.append(f"dnf install konsola gave {installed(work, root)!r}, not {version}: "
                            f"status {status}\n{output}")
        else:
            stand_ins(root)
            problems += signatures(work, root, old)
            problems += roots.transcripts(root, args, work)
            publish(changed, address)
            status, output = dnf(work, root, "--refresh", "upgrade", "konsola")
            if status == 0 or "GPG signature verification error" not in output or \
                    installed(work, root) != version:
                problems.append(f"dnf took a repomd.xml changed after signing: status {status}, "
                                f"konsola {installed(work, root)!r}\n{output}")
            publish(new, address)
            status, output = dnf(work, root, "--refresh", "upgrade", "konsola")
            if installed(work, root) != following:
                problems.append(f"dnf upgrade gave {installed(work, root)!r}, not {following}: "
                                f"status {status}\n{output}")
            else:
                problems += signatures(work, root, new)
                problems += roots.transcripts(root, args, work)
    return report.finish(problems, f"dnf: {version} installed from the repository, then "
                                   f"{following}: {'failed' if problems else 'passed'}")


if __name__ == "__main__":
    try:
        STATUS = main()
    finally:
        # The agents of the keyrings dnf made for itself, which nothing else ends.
        end_agents(os.path.join(sys.argv[5], "upgrade-dnf"))
    sys.exit(STATUS)
