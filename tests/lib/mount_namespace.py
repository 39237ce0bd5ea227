"""A mount namespace of the caller's own whose mounts are all private: what is
mounted in it reaches no other namespace, and nothing mounted elsewhere
reaches it; it goes, with all its mounts, when its last process ends.

unshare(1) --mount --propagation private makes the whole tree private at /,
which fails with EINVAL where / is no mount point, as in a chroot of a
folder. There the tree is made private at the namespace's own root, which
root reaches by leaving the chroot for a moment (as chroot(2) describes)
before it enters it again; / is then bound onto itself, a mount point as on
a booted machine. Doing without the change is no way out: where the
chroot's folder lies in a shared mount, as on a machine that systemd booted,
every mount made in the chroot would appear in the outer namespace too.

    mount_namespace.py COMMAND [ARGUMENT]...
        runs COMMAND in a mount namespace of its own, as above
    mount_namespace.py --refused
        prints why the kernel refuses this process a mount namespace (it
        lacks CAP_SYS_ADMIN, as root in a container may), or nothing

A user, not root, has a mount namespace only inside a user namespace of its
own (enter_as_user), which the kernel gives no process in a chroot, nor any
where the sysctl user.max_user_namespaces, or Debian's
kernel.unprivileged_userns_clone, is 0.
"""

import ctypes
import errno
import os
import signal
import sys

CLONE_NEWNS, CLONE_NEWUSER = 0x00020000, 0x10000000
MS_NOSUID, MS_NODEV, MS_BIND, MS_REC, MS_PRIVATE = 2, 4, 4096, 16384, 1 << 18
CAP_SYS_ADMIN = 21
# More ".." than any path has levels (PATH_MAX is 4096 bytes).
LEVELS = 2048

_libc = ctypes.CDLL(None, use_errno=True)


def _call(name, *arguments):
    if getattr(_libc, name)(*arguments) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{name}: {os.strerror(error)}")


def _make_tree_private():
    _call("mount", None, b"/", None, MS_REC | MS_PRIVATE, None)


def mount(source, target, kind, flags, options=None):
    """mount(2), with str arguments; raises OSError."""
    _call("mount", source and source.encode(), target.encode(), kind and kind.encode(), flags,
          options and options.encode())


def enter():
    """Moves this process into a mount namespace of its own whose mounts
    are all private, where / is a mount point. Raises OSError where that
    cannot be had."""
    _call("unshare", CLONE_NEWNS)
    try:
        _make_tree_private()
        return
    except OSError as error:
        if error.errno != errno.EINVAL:
            raise
    # / is no mount point: a chroot of a folder.
    here = os.getcwd()
    # Opened only now: a descriptor opened before the unshare would lead
    # back into the outer namespace's mounts.
    root = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
    try:
        _private_from_the_namespaces_root(root)
    finally:
        try:
            os.fchdir(root)
            os.chroot(".")
            os.chdir(here)
        except OSError as error:
            # Never go on outside the root this process was given.
            os.write(2, f"mount_namespace: cannot enter the chroot again: {error}\n".encode())
            os._exit(70)
        os.close(root)
    # Now that nothing mounted here leaves the namespace, / becomes a mount
    # of its own, as on a booted machine, for the programs run here that
    # make / private themselves (unshare(1); mmdebstrap in root mode). The
    # bind lies over the chroot's folder, which / still names: ".." from a
    # folder inside leads up onto it.
    _call("mount", b"/", b"/", None, MS_BIND | MS_REC, None)
    os.chdir(_a_folder_in_root())
    os.chdir("..")
    os.chroot(".")
    os.chdir(here)


def enter_as_user():
    """Moves this process, a user's, into a user namespace of its own, where
    it keeps its user and group (what it runs is no root there, as makepkg
    wants), and into a mount namespace there whose mounts are all private.
    Raises OSError where that cannot be had, saying why where the kernel
    refuses the user namespace."""
    user, group = os.geteuid(), os.getegid()
    try:
        _call("unshare", CLONE_NEWUSER | CLONE_NEWNS)
    except OSError as error:
        raise OSError(error.errno, _user_refused(error)) from None
    # The kernel takes a user's group map only once setgroups is denied.
    for name, text in (("setgroups", "deny"), ("uid_map", f"{user} {user} 1"),
                       ("gid_map", f"{group} {group} 1")):
        with open(f"/proc/self/{name}", "w") as file:
            file.write(text)
    _make_tree_private()


def _user_refused(error):
    """Why the kernel refused this user a user namespace, in a line, given
    the error it gave."""
    said = f"the kernel refuses this user a user namespace ({error.strerror})"
    for setting in ("kernel/unprivileged_userns_clone", "user/max_user_namespaces"):
        try:
            with open(f"/proc/sys/{setting}") as file:
                if file.read().strip() == "0":
                    return f"{said}: the sysctl {setting.replace('/', '.')} is 0"
        except OSError:
            pass
    return f"{said}, as it does in a chroot, or in a container that forbids them"


def _a_folder_in_root():
    for entry in os.scandir("/"):
        if entry.is_dir(follow_symlinks=False):
            return entry.path
    raise OSError(errno.ENOENT, "no folder in / to leave the chroot by")


def _private_from_the_namespaces_root(root):
    os.fchdir(root)
    # A root beneath the working folder: ".." then climbs past the chroot's
    # folder up to the namespace's root, where it stays.
    os.chroot(_a_folder_in_root())
    for _ in range(LEVELS):
        os.chdir("..")
    os.chroot(".")
    _make_tree_private()


def refused():
    """Why the kernel gives this process no mount namespace at all, or None.
    It gives one only to a process holding CAP_SYS_ADMIN (in its own user
    namespace), which root in a container may not hold."""
    with open("/proc/self/status") as status:
        fields = dict(line.split(":", 1) for line in status if ":" in line)
    effective = int(fields["CapEff"].strip(), 16)
    if effective >> CAP_SYS_ADMIN & 1:
        return None
    if os.geteuid() != 0:
        return "this process lacks CAP_SYS_ADMIN: it runs as a user, not as root"
    return "this process lacks CAP_SYS_ADMIN, as root in a container not given it does"


def main(arguments):
    if arguments == ["--refused"]:
        print(refused() or "", end="")
        return 0
    if not arguments or arguments[0].startswith("-"):
        print("usage: mount_namespace.py COMMAND [ARGUMENT]... | --refused", file=sys.stderr)
        return 2
    try:
        enter()
    except OSError as error:
        print(f"mount_namespace: no mount namespace of its own: {error}", file=sys.stderr)
        return 1
    # Python ignores these for itself; an ignored signal stays ignored across
    # exec, and the command and all it starts would inherit that.
    for number in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(number, signal.SIG_DFL)
    try:
        os.execvp(arguments[0], arguments)
    except OSError as error:
        print(f"mount_namespace: {arguments[0]}: {error}", file=sys.stderr)
        return 127


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
