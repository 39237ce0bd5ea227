"""A package as a user of a Debian release gets it: installed with apt in a
fresh root of that release and architecture, answering every transcript
there, starting the file manager on the account's home folder when HOME is
unset, and purged without a trace.

    package_roots_test.py <cmake> <cpack> <source dir> <dev build dir> <work dir>
                          <version> <release> <arch> <dev tree's linking>

The package for the machine's own architecture is made by cpack from the dev
tree, as the deb test makes it; one for another architecture comes from a
release tree of its own under <work dir>, configured by that architecture's
release preset, with its cross toolchain file, and nothing of the builder's
environment: its flags are for the build machine's compiler.

A package is tried only where it is meant to install. The project's own,
linked fully static (<linking> static-pie or static; the release presets'
always are), installs on every release it is made for; one that loads the
shared C library (KONSOLA_STATIC_RUNTIME=OFF, or no static C library) needs
the library's version it was built with, and is tried only on the release
this machine runs. Elsewhere the test says why it skips. The root is made by mmdebstrap from the
Debian mirror of this machine's apt sources, kept as a tarball in
<work dir>/roots and unpacked afresh for each run. A foreign root runs
through qemu-user-static's binfmt handlers.

It needs root, for a mount namespace of its own, where /proc and /dev are
mounted in the root; they go with the namespace when the test ends, however
it ends. Where it cannot have what it needs it says "skipped: <why>" first.

    package_roots_test.py --root <release> <arch> <roots folder>

makes the kept root of that release and architecture in <roots folder>, as
the tests make it, where there is none yet, and prints its path: another
user of it (.ci/in-fresh-root) shares the tests' root, rather than make one
more.
"""

import contextlib
import ctypes
import fcntl
import os
import shutil
import stat
import subprocess
import sys
import time

# The module beside this script is read, never compiled into the source tree.
sys.dont_write_bytecode = True
from apt_sources import machine_codename, machine_mirror
import builder_flags
import mount_namespace
import release_trees
import report

# For each architecture a package is made for: the configure preset of its
# release tree (the machine's own is the dev tree), and qemu's name for it,
# which names qemu-user-static's binfmt handler.
ARCHITECTURES = {
    "amd64": {"preset": None, "qemu": "x86_64"},
    "arm64": {"preset": "release-arm64", "qemu": "aarch64"},
    "armhf": {"preset": "release-armhf", "qemu": "arm"},
}
BINFMT = "/proc/sys/fs/binfmt_misc"
# Where qemu-user-static's binfmt.d files register its handlers at boot.
BINFMT_D = ("/usr/lib/binfmt.d", "/lib/binfmt.d")

# Inside the root: the test's own files, the account the home fallback runs
# as, and where its stand-in file manager writes what it was given.
CHECK = "/opt/check"
ACCOUNT = ("checker", 4242, "/srv/home-of-checker")
OPENED = "/tmp/opened"
QUIET = ("taskmgr", "control", "cmd", "explorer")

# What apt and dpkg keep of their own runs, which may differ after an
# install and a purge: their logs, caches, locks, the database files that
# list every package, and where apt keeps its index of a .deb it was given.
BOOKKEEPING_TREES = ("var/log/", "var/cache/apt/", "var/cache/debconf/", "var/cache/ldconfig/",
                     "var/lib/apt/lists/auxfiles")
BOOKKEEPING_FILES = {"var/lib/dpkg/status", "var/lib/dpkg/status-old",
                     "var/lib/dpkg/available", "var/lib/dpkg/available-old",
                     "var/lib/dpkg/lock", "var/lib/dpkg/lock-frontend",
                     "var/lib/dpkg/triggers/Lock", "var/lib/dpkg/triggers/Unincorp",
                     "var/lib/apt/extended_states"}

SYSTEM_ENVIRONMENT = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C"}
APT_ENVIRONMENT = dict(SYSTEM_ENVIRONMENT, DEBIAN_FRONTEND="noninteractive")

MS_RDONLY, MS_REMOUNT, MS_BIND = 1, 32, 4096
MNT_DETACH = 2
LIBC = ctypes.CDLL(None, use_errno=True)


def libc(name, *arguments):
    if getattr(LIBC, name)(*arguments) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{name}{arguments}: {os.strerror(error)}")


def mount(source, target, kind=None, flags=0, options=None):
    libc("mount", source and source.encode(), target.encode(), kind and kind.encode(), flags,
         options and options.encode())


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


def unflagged_environment():
    """This environment without the build flags a user may have set: the
    packages are built as their presets say."""
    return builder_flags.without()


# The packages are made on amd64: the dev tree's, and the others cross-built.
HOST = "amd64"


# --- What the test needs, or why it skips --------------------------------

def enter_own_mount_namespace(work):
    """Mounts of the test's own, gone when it ends; None, or why not."""
    try:
        mount_namespace.enter()
        probe = os.path.join(work, "mount-probe")
        os.makedirs(probe, exist_ok=True)
        mount("proc", probe, "proc")
        libc("umount2", probe.encode(), MNT_DETACH)
    except OSError as error:
        return f"no mount namespace of its own, or no mount in it ({error})"
    if run(["chroot", "/", "true"]).returncode != 0:
        return "chroot is not allowed here"
    return None


def amd64_root_reason(work, made):
    """Why a test of what is `made` on amd64 (the packages, the releases)
    cannot chroot here, or None, having entered a mount namespace of its
    own: it needs root, on amd64."""
    if os.geteuid() != 0:
        return "it needs root, for chroot and a mount namespace"
    if os.uname().machine != "x86_64":
        return f"{made} are made on amd64"
    return enter_own_mount_namespace(work)


def binfmt_handler(arch):
    """qemu's handler for `arch` registered and enabled, as qemu-user-static
    registers it at boot; None, or why it cannot be."""
    name = "qemu-" + ARCHITECTURES[arch]["qemu"]
    if not os.path.exists(os.path.join(BINFMT, "status")):
        try:
            mount("binfmt_misc", BINFMT, "binfmt_misc")
        except OSError as error:
            return f"binfmt_misc cannot be mounted at {BINFMT} ({error})"
    entry = os.path.join(BINFMT, name)
    if not os.path.exists(entry) or read_text(entry).startswith("disabled"):
        if shutil.which("update-binfmts"):
            run(["update-binfmts", "--enable", name])
        if not os.path.exists(entry):
            problem = register(name)
            # Another test may have registered it a moment before.
            if problem and not os.path.exists(entry):
                return problem
        elif read_text(entry).startswith("disabled"):
            with open(entry, "w") as switch:
                switch.write("1")
    if not os.path.exists(entry):
        return f"no binfmt handler {name}: is qemu-user-static installed?"
    fields = read_text(entry).splitlines()
    if fields[0] != "enabled":
        return f"the binfmt handler {name} is {fields[0]} and cannot be enabled"
    # A chroot holds no interpreter: the kernel must have opened it already.
    flags = next((line.split()[1] for line in fields if line.startswith("flags:")), "")
    if "F" not in flags:
        return f"the binfmt handler {name} is registered without the flag F, for a chroot"
    return None


def register(name):
    """Registers the handler as its binfmt.d file says; None, or why not."""
    for folder in BINFMT_D:
        path = os.path.join(folder, name + ".conf")
        if os.path.exists(path):
            try:
                with open(path) as conf, open(os.path.join(BINFMT, "register"), "w") as binfmt:
                    binfmt.write(conf.read().strip())
            except OSError as error:
                return f"the binfmt handler {name} cannot be registered ({error})"
            return None
    return f"no binfmt handler {name}: is qemu-user-static installed?"


def read_text(path):
    with open(path) as file:
        return file.read()


def not_meant_for(release, arch, linking, built_on):
    """Why the package for `arch` is not meant to install on `release`, or
    None. Only the dev tree's may load the shared C library."""
    if arch != HOST or linking.startswith("static") or release == built_on:
        return None
    where = f"{built_on}, not on {release}" if built_on else "and this machine runs no Debian"
    return (f"the dev tree's {arch} package loads the shared C library ({linking} linking, "
            f"not static), so it installs only on the release it was built on, {where}")


def skip_reason(work, arch, mirror):
    if os.geteuid() != 0:
        return "it needs root, for mounts and chroot"
    if os.uname().machine != "x86_64":
        return "the packages are made on amd64 and cross-built from there"
    for tool in ("mmdebstrap", "chroot", "tar"):
        if not shutil.which(tool):
            return f"no {tool}"
    if arch != HOST and not shutil.which("arch-test"):
        return "no arch-test (Debian package arch-test), which mmdebstrap needs for a foreign root"
    if not mirror:
        return "no Debian mirror in this machine's apt sources"
    reason = enter_own_mount_namespace(work)
    if not reason and arch != HOST:
        reason = binfmt_handler(arch)
    return reason


# --- The package and the root ---------------------------------------------

def package(args, arch, work, version=None):
    """The path of the .deb for `arch`, or a problem. Packed as version
    `version` where one is given (cpack -R): the same built files under
    another version, as an upgrade needs, with nothing built again."""
    env = unflagged_environment()
    if arch == HOST:
        config = os.path.join(args["dev"], "CPackConfig.cmake")
    else:
        # The release's tree of the architecture, as release.make kept it;
        # else the release tree of the package workflow, with its toolchain
        # file, but in this build folder; configured afresh, so that nothing
        # of an earlier source's configure (its toolchain file's path) is kept.
        preset = ARCHITECTURES[arch]["preset"]
        tree = release_trees.kept_tree(os.path.join(args["dev"], "tests", "release"), preset)
        if not tree:
            tree = os.path.join(args["work"], preset)
            # The tests of one architecture may run at once: one builds the
            # tree while the others wait, and then each packs it.
            with held(tree + ".lock"):
                for step in ([args["cmake"], "--preset", preset, "--fresh", "-B", tree],
                             [args["cmake"], "--build", tree, "-j", "2"]):
                    done = run(step, env=env, cwd=args["source"])
                    if done.returncode != 0:
                        return None, f"{' '.join(step)}:\n{done.stdout}{done.stderr}"
        config = os.path.join(tree, "CPackConfig.cmake")
    output = os.path.join(work, f"deb-{version}" if version else "deb")
    shutil.rmtree(output, ignore_errors=True)
    made = run([args["cpack"], "-G", "DEB", "--config", config, "-B", output,
                *(["-R", version] if version else [])], env=env)
    deb = os.path.join(output, f"konsola_{version or args['version']}_{arch}.deb")
    if made.returncode != 0 or not os.path.exists(deb):
        return None, f"cpack made no {os.path.basename(deb)}:\n{made.stdout}{made.stderr}"
    return deb, None


# /usr merged as Debian's installer merges it, by links made before the
# packages are unpacked, where the release has usr-is-merged (Debian 12 and
# later): without it mmdebstrap installs usrmerge and perl to convert the
# root, a third of a foreign root's time under qemu. Older releases are
# made as before.
MERGED_USR_HOOK = "/usr/share/mmdebstrap/hooks/maybe-merged-usr"


def root_tarball(roots, release, arch, mirror, include=(), variant="apt", hooks=()):
    """The kept tarball of a fresh root, with the packages `include` besides
    its own, made by mmdebstrap where there is none yet, of its `variant`
    and with its `hooks` (mmdebstrap's options, --extract-hook=... and the
    like); or a problem."""
    name = (release, arch) + tuple(include) + ((variant,) if variant != "apt" else ())
    tarball = os.path.join(roots, "-".join(name) + ".tar")
    os.makedirs(roots, exist_ok=True)
    # The tests of one root may run at once: one makes it, the others wait.
    with held(tarball + ".lock"):
        if os.path.exists(tarball):
            return tarball, None
        partial = tarball + ".partial"
        started = time.monotonic()
        # mmdebstrap makes the root in its TMPDIR before it tars it: in
        # memory, as the tests' roots are, and under the build folder.
        scratch = tarball + ".tmp"
        remove_unmounted(scratch)
        os.makedirs(scratch)
        mount("tmpfs", scratch, "tmpfs", 0, "mode=0700")
        try:
            made = run(["mmdebstrap", "--variant=" + variant, "--architectures=" + arch,
                        "--format=tar", *hooks,
                        "--hook-dir=" + MERGED_USR_HOOK,
                        *(["--include=" + ",".join(include)] if include else []),
                        release, partial, mirror],
                       env=dict(os.environ, TMPDIR=scratch))
        finally:
            libc("umount2", scratch.encode(), MNT_DETACH)
            os.rmdir(scratch)
        if made.returncode != 0:
            return None, f"mmdebstrap {release} {arch}:\n{made.stderr[-6000:]}"
        os.rename(partial, tarball)
    print(f"made the {release} {arch} root in {time.monotonic() - started:.0f} s")
    return tarball, None


@contextlib.contextmanager
def held(path):
    """An exclusive lock on the file `path` while the block runs, which
    another test's process waits for."""
    with open(path, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


class Root:
    """A root unpacked from `tarball` into `folder`, with /proc and /dev
    mounted in it (the host's /dev bound read-only) until the block ends.
    It lies in memory: it is thrown away at the end, and the fsync that
    dpkg makes of each file it unpacks costs seconds on a busy disk and
    nothing there. Its mounts go with the test's mount namespace."""

    def __init__(self, tarball, folder):
        self.tarball, self.path, self.mounted = tarball, folder, []

    def __enter__(self):
        remove_unmounted(self.path)
        os.makedirs(self.path)
        try:
            self.in_memory()
            subprocess.run(["tar", "-C", self.path, "--numeric-owner", "-xpf", self.tarball],
                           check=True)
            self.mount("proc", "proc", "proc")
            # /dev alone, without the host's /dev/pts and /dev/shm.
            self.mount("/dev", "dev", None, MS_BIND)
            mount(None, self.at("dev"), None, MS_REMOUNT | MS_BIND | MS_RDONLY)
        except BaseException:
            self.__exit__()
            raise
        return self

    def mount(self, source, target, kind, flags=0):
        mount(source, self.at(target), kind, flags)
        self.mounted.append(self.at(target))

    def in_memory(self):
        mount("tmpfs", self.path, "tmpfs", 0, "mode=0755")
        self.mounted.append(self.path)

    def __exit__(self, *_):
        for target in reversed(self.mounted):
            libc("umount2", target.encode(), MNT_DETACH)
        self.mounted = []
        remove_unmounted(self.path)

    def at(self, path):
        return os.path.join(self.path, path.lstrip("/"))

    def command(self, *command, user=None, env=None):
        """`command` run in the root, as `user` (a uid) if given, with `env`
        alone for its environment."""
        env = env or SYSTEM_ENVIRONMENT
        command_line = [shutil.which("env"), "-i"] + [f"{k}={v}" for k, v in env.items()]
        command_line.append(shutil.which("chroot"))
        if user is not None:
            command_line.append(f"--userspec={user}:{user}")
        return command_line + [self.path] + list(command)

    def run(self, *command, **options):
        return run(self.command(*command, **options))


def remove_unmounted(path):
    """Removes a root, but never one with anything still mounted in it: that
    would remove the host's files."""
    real = os.path.realpath(path)
    with open("/proc/self/mountinfo") as mounts:
        for line in mounts:
            point = line.split()[4]
            if point == real or point.startswith(real + "/"):
                raise RuntimeError(f"{point} is still mounted")
    shutil.rmtree(path, ignore_errors=True)


# --- In the root ----------------------------------------------------------

def prepare(root, deb):
    """The package, the stand-ins and the account, in place before the
    first listing, so that only the package comes and goes."""
    check = root.at(CHECK)
    os.makedirs(os.path.join(check, "quiet"))
    os.makedirs(os.path.join(check, "desktop"))
    shutil.copy(deb, check)
    for name in QUIET:
        executable(os.path.join(check, "quiet", name), "#!/bin/sh\nexit 0\n")
    # It writes its arguments one a line, whole or not at all.
    executable(os.path.join(check, "desktop", "xdg-open"),
               f"#!/bin/sh\nprintf '%s\\n' \"$@\" > {OPENED}.new &&\n"
               f"exec /bin/mv {OPENED}.new {OPENED}\n")
    name, uid, home = ACCOUNT
    with open(root.at("etc/passwd"), "a") as passwd:
        passwd.write(f"{name}:x:{uid}:{uid}::{home}:/bin/sh\n")
    with open(root.at("etc/group"), "a") as group:
        group.write(f"{name}:x:{uid}:\n")
    os.chmod(check, 0o755)
    return os.path.join(CHECK, os.path.basename(deb))


def executable(path, text):
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, 0o755)


def listing(root):
    """Every path of the root but /proc and /dev, with its type, mode,
    owner and, for a link, its target."""
    found = {}
    for top, dirs, files in os.walk(root.path):
        relative = os.path.relpath(top, root.path)
        if relative == ".":
            dirs[:] = [name for name in dirs if name not in ("proc", "dev")]
        for name in dirs + files:
            path = os.path.normpath(os.path.join(relative, name))
            info = os.lstat(os.path.join(top, name))
            target = os.readlink(os.path.join(top, name)) if stat.S_ISLNK(info.st_mode) else ""
            found[path] = (stat.filemode(info.st_mode), info.st_uid, info.st_gid, target)
    return found


def bookkeeping(path):
    return path in BOOKKEEPING_FILES or path.startswith(BOOKKEEPING_TREES)


def left_behind(before, after):
    problems = []
    for path in sorted(set(before) | set(after)):
        if before.get(path) != after.get(path) and not bookkeeping(path):
            problems.append(f"after the purge /{path} is {after.get(path)}, "
                            f"before the install {before.get(path)}")
    return problems


def install(root, deb):
    done = root.run("apt-get", "install", "-y", deb, env=APT_ENVIRONMENT)
    if done.returncode != 0:
        return [f"apt-get install {deb}: status {done.returncode}\n{done.stdout}{done.stderr}"]
    return []


def manual_languages(root):
    """man-db picks the installed package's Polish pages for Polish and the
    English ones for C: this machine's man, given the root's manual pages
    alone (MANPATH). The roots hold no man-db of their own."""
    if not shutil.which("man"):
        print("the manual pages' languages not checked: no man (Debian package man-db)")
        return []
    problems = []
    pages = root.at("usr/share/man")
    for program in ("morvik", "pellan"):
        for language, folder in (("pl", "pl/man1"), ("C", "man1")):
            done = run(["man", "-L", language, "-w", program],
                       env=dict(os.environ, MANPATH=pages, LC_ALL="C.UTF-8"))
            wanted = os.path.join(pages, folder, program + ".1.gz")
            if done.returncode != 0 or done.stdout.strip() != wanted:
                problems.append(f"man -L {language} -w {program} in the root found "
                                f"{done.stdout.strip()!r}, not {wanted}: {done.stderr.strip()}")
    return problems


def purge(root):
    done = root.run("apt-get", "purge", "-y", "konsola", env=APT_ENVIRONMENT)
    problems = []
    if done.returncode != 0:
        problems.append(f"apt-get purge konsola: status {done.returncode}\n"
                        f"{done.stdout}{done.stderr}")
    known = root.run("dpkg-query", "-W", "konsola")
    if known.returncode == 0:
        problems.append(f"dpkg still knows konsola after the purge: {known.stdout.strip()}")
    return problems


def transcripts(root, args, work, programs="/usr/bin"):
    """Each transcript through the installed program in the root's folder
    `programs`, compared byte for byte by the dev tree's own transcript
    runner."""
    problems = []
    environments = {
        "morvik": {"PATH": "/usr/bin:/bin", "HOME": "/root"},
        # As the dev tree runs them: only the quiet stand-ins on PATH, and no
        # desktop named.
        "pellan": {"PATH": os.path.join(CHECK, "quiet"), "HOME": "/root", "DISPLAY": "",
                   "WAYLAND_DISPLAY": ""},
    }
    for program, env in environments.items():
        cases = os.path.join(args["source"], "tests/transcripts", program)
        emulator = ";".join(root.command(env=env))
        names = sorted(case[:-3] for case in os.listdir(cases) if case.endswith(".in"))
        for name in names:
            done = run([args["cmake"], "-DPROGRAM=" + os.path.join(programs, program),
                        "-DCASE=" + os.path.join(cases, name), "-DEMULATOR=" + emulator,
                        "-DWORK=" + os.path.join(work, "transcripts", program),
                        "-P", os.path.join(args["source"], "tests/lib/run_transcript.cmake")])
            if done.returncode != 0:
                problems.append(f"transcript {program}/{name}:\n{done.stdout}{done.stderr}")
        print(f"{program}: {len(names)} transcripts run")
    return problems


def home_fallback(root):
    """Without HOME, or with it empty, on a desktop: choice 4 gives the file
    manager the home folder of the account's entry in the password
    database, which a static C library reads through the root's own."""
    name, uid, home = ACCOUNT
    problems = []
    for case, env in (("HOME unset", {}), ("HOME empty", {"HOME": ""})):
        env = dict(env, PATH=os.path.join(CHECK, "desktop"), DISPLAY=":0")
        opened = root.at(OPENED)
        done = subprocess.run(root.command("/usr/bin/pellan", user=uid, env=env),
                              input=b"4\n", capture_output=True, check=False)
        deadline = time.monotonic() + 60
        # The file manager is started detached: nothing waits for it.
        while not os.path.exists(opened) and time.monotonic() < deadline:
            time.sleep(0.05)
        given = read_text(opened) if os.path.exists(opened) else None
        if given != home + "\n":
            problems.append(f"{case}, as {name}: the file manager was given {given!r}, "
                            f"expected {home!r}; pellan's status {done.returncode}, "
                            f"standard error {done.stderr!r}")
        if os.path.exists(opened):
            os.remove(opened)
    return problems


def make_root(release, arch, roots):
    # Its probe where the tests make theirs, beside the roots.
    reason = enter_own_mount_namespace(os.path.dirname(os.path.abspath(roots)))
    if not reason and arch != HOST:
        reason = binfmt_handler(arch)
    if reason:
        print(f"package_roots_test.py: no root made: {reason}", file=sys.stderr)
        return 1
    # Its standard output is the path alone: what it says on the way goes
    # to standard error.
    with contextlib.redirect_stdout(sys.stderr):
        tarball, problem = root_tarball(roots, release, arch, machine_mirror())
    if problem:
        print(problem, file=sys.stderr)
        return 1
    print(tarball)
    return 0


def main():
    if sys.argv[1:2] == ["--root"]:
        return make_root(*sys.argv[2:5])
    cmake, cpack, source, dev, work_root, version, release, arch, linking = sys.argv[1:10]
    args = {"cmake": cmake, "cpack": cpack, "source": source, "dev": dev, "work": work_root,
            "version": version}
    work = os.path.join(work_root, f"{release}-{arch}")
    mirror = machine_mirror()
    reason = (not_meant_for(release, arch, linking, machine_codename())
              or skip_reason(work_root, arch, mirror))
    if reason:
        print(f"skipped: {reason}")
        return 0
    os.makedirs(work, exist_ok=True)
    print(f"mirror: {mirror}")
    started = time.monotonic()
    tarball, problem = root_tarball(os.path.join(work_root, "roots"), release, arch, mirror)
    if problem:
        print(problem)
        return 1
    deb, problem = package(args, arch, work)
    if problem:
        print(problem)
        return 1
    with Root(tarball, os.path.join(work, "root")) as root:
        inside = prepare(root, deb)
        before = listing(root)
        problems = install(root, inside)
        if not problems:
            problems += manual_languages(root)
            problems += transcripts(root, args, work)
            problems += home_fallback(root)
            problems += purge(root)
            problems += left_behind(before, listing(root))
    return report.finish(problems, f"{release} {arch}: {'failed' if problems else 'passed'} "
                                   f"in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
