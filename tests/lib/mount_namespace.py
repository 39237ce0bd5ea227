"""A mount namespace of the caller's own whose mounts are all private: what is
mounted in it reaches no other namespace, and nothing mounted elsewhere
reaches it; it goes, with all its mounts, when its last process ends.

unshare(1) --mount --propagation private makes the whole tree private at /,
which fails with EINVAL where / is no mount point, as in a chroot of a
folder. There the same change is made at the namespace's own root, which
root reaches by leaving the chroot for a moment (the way chroot(2)
describes), and the chroot is entered again at once. Doing without the
change is no way out: where the chroot's folder lies in a shared mount, as
on a machine that systemd booted, every mount made there would appear in the
outer namespace too.

    mount_namespace.py COMMAND [ARGUMENT]...
        runs COMMAND in a mount namespace of its own, as above
    mount_namespace.py --refused
        prints why the kernel refuses this process a mount namespace (it
        lacks CAP_SYS_ADMIN, as root in a container may), or nothing
"""

import ctypes
import errno
import os
import sys

CLONE_NEWNS = 0x00020000
MS_REC, MS_PRIVATE = 16384, 1 << 18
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


def enter():
    """Moves this process into a mount namespace of its own whose mounts
    are all private. Raises OSError where that cannot be had."""
    _call("unshare", CLONE_NEWNS)
    try:
        _make_tree_private()
        return
    except OSError as error:
        if error.errno != errno.EINVAL:
            raise
    # / is no mount point. Opened only now: a descriptor opened before the
    # unshare would lead back into the outer namespace's mounts.
    root = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
    here = os.open(".", os.O_RDONLY | os.O_DIRECTORY)
    try:
        _private_from_the_namespaces_root(root)
    finally:
        try:
            os.fchdir(root)
            os.chroot(".")
            os.fchdir(here)
        except OSError as error:
            # Never go on outside the root this process was given.
            os.write(2, f"mount_namespace: cannot enter the chroot again: {error}\n".encode())
            os._exit(70)
        os.close(root)
        os.close(here)


def _private_from_the_namespaces_root(root):
    os.fchdir(root)
    # A root beneath the working folder: ".." then climbs past the chroot's
    # folder up to the namespace's root, where it stays.
    inner = next((entry.path for entry in os.scandir("/")
                  if entry.is_dir(follow_symlinks=False)), None)
    if inner is None:
        raise OSError(errno.ENOENT, "no folder in / to leave the chroot by")
    os.chroot(inner)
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
    return "this process lacks CAP_SYS_ADMIN, as root in a container may"


def main(arguments):
    if arguments == ["--refused"]:
        print(refused() or "", end="")
        return 0
    if not arguments or arguments[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        enter()
    except OSError as error:
        print(f"mount_namespace: no mount namespace of its own: {error}", file=sys.stderr)
        return 1
    try:
        os.execvp(arguments[0], arguments)
    except OSError as error:
        print(f"mount_namespace: {arguments[0]}: {error}", file=sys.stderr)
        return 127


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
