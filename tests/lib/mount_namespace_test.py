"""A mount namespace of mount_namespace.enter() keeps its mounts to itself,
also in a chroot of a folder, whose / is no mount point, and leaves the
process in its chroot, at its working folder.

    mount_namespace_test.py <work dir>

Each case runs in a child standing for a machine that systemd booted: a
namespace of its own where the folder holding the chroot is a shared mount.
A grandchild goes into the chroot, gets its namespace the case's way and
mounts a tmpfs there; the child then looks for that mount in its own
namespace. Then mount_namespace.py as a command: what it runs gets the
signals its caller had, not those Python ignores. Needs root; where it
cannot have what it needs it says "skipped: <why>".
"""

import ctypes
import json
import os
import shutil
import subprocess
import sys

import mount_namespace

CLONE_NEWNS = 0x00020000
MS_BIND, MS_SHARED = 4096, 1 << 20
LIBC = ctypes.CDLL(None, use_errno=True)
# The chroot's folder, some levels below the shared mount, as a chroot of
# a Debian release often lies in /srv.
ROOT = "srv/chroot/root"


def call(name, *arguments):
    if getattr(LIBC, name)(*arguments) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{name}: {os.strerror(error)}")


def mount(source, target, kind, flags):
    call("mount", source and source.encode(), target.encode(), kind and kind.encode(), flags,
         None)


def unshare_alone():
    # What unshare --propagation unchanged does: the copies of shared mounts
    # stay peers of the outer ones. The fixture must see this leak.
    call("unshare", CLONE_NEWNS)


# The chroot's folder a mount point, how the namespace is made; whether the
# mount at /mnt leaks out, and whether / is a mount point in the namespace.
#  case                     a mount  namespace               leaks  / a mount
CASES = [
    ("chroot of a folder",  False,   mount_namespace.enter,  False, True),
    ("chroot of a mount",   True,    mount_namespace.enter,  False, True),
    ("fixture sees a leak", False,   unshare_alone,          True,  False),
]


def in_chroot(root, make_namespace, report, go_on):
    """The grandchild: into the chroot, a namespace, a mount at /mnt; then it
    says where it stands and waits until the machine has looked."""
    os.chroot(root)
    os.chdir("/home")
    # Modules are not imported past this point: the chroot holds none.
    seen = {}
    try:
        make_namespace()
        mount("proc", "/proc", "proc", 0)
        mount("probe", "/mnt", "tmpfs", 0)
        with open("/proc/self/mountinfo") as mounts:
            points = [line.split()[4] for line in mounts]
        seen.update(mounted="/mnt" in points, root_a_mount="/" in points)
    except OSError as error:
        seen["error"] = str(error)
    # Where it stands, whether its namespace was made or not.
    seen.update(root=sorted(os.listdir("/")), cwd=os.getcwd())
    os.write(report, json.dumps(seen).encode())
    os.close(report)
    os.read(go_on, 1)
    os._exit(0)


def machine(work, root_a_mount, make_namespace, report):
    """The child: the stand-in machine, with the chroot's folder in a shared
    mount; what the grandchild saw, and whether its mount reached here."""
    # Apart from the machine this runs on, and from any chroot it runs in.
    mount_namespace.enter()
    mount(work, work, None, MS_BIND)
    mount(None, work, None, MS_SHARED)
    root = os.path.join(work, ROOT)
    if root_a_mount:
        mount(root, root, None, MS_BIND)
    seen_read, seen_write = os.pipe()
    go_on_read, go_on_write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(seen_read)
        os.close(go_on_write)
        in_chroot(root, make_namespace, seen_write, go_on_read)
    os.close(seen_write)
    os.close(go_on_read)
    with os.fdopen(seen_read) as pipe:
        seen = json.loads(pipe.read() or "{}")
    target = os.path.join(root, "mnt")
    with open("/proc/self/mountinfo") as mounts:
        seen["leaked"] = any(line.split()[4] == target for line in mounts)
    os.close(go_on_write)
    os.waitpid(child, 0)
    os.write(report, json.dumps(seen).encode())
    os._exit(0)


def run_case(work, root_a_mount, make_namespace):
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read)
        try:
            machine(work, root_a_mount, make_namespace, write)
        except OSError as error:
            os.write(write, json.dumps({"setup": str(error)}).encode())
        os._exit(0)
    os.close(write)
    with os.fdopen(read) as pipe:
        seen = json.loads(pipe.read() or "{}")
    os.waitpid(child, 0)
    return seen


def skip_reason():
    if os.geteuid() != 0:
        return "it needs root, for mounts and chroot"
    return mount_namespace.refused()


def main(work):
    reason = skip_reason()
    if reason:
        print(f"skipped: {reason}")
        return 0
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, ROOT)
    for folder in ("home", "mnt", "proc"):
        os.makedirs(os.path.join(root, folder))
    failures = []
    for case, root_a_mount, make_namespace, leaks, root_mount_inside in CASES:
        seen = run_case(work, root_a_mount, make_namespace)
        if "setup" in seen:
            print(f"the stand-in machine cannot be made: {seen['setup']}")
            return 1
        expected = {"root": ["home", "mnt", "proc"], "cwd": "/home", "mounted": True,
                    "leaked": leaks, "root_a_mount": root_mount_inside}
        print(f"{case}: {seen}")
        if seen != expected:
            failures.append(f"{case}: expected {expected}")
    shutil.rmtree(work)
    # As a command: what it runs gets the signals as its caller had them.
    show = ["sh", "-c", "grep -E '^Sig(Ign|Blk)' /proc/self/status"]
    plain = subprocess.run(show, capture_output=True, text=True).stdout
    ran = subprocess.run([sys.executable, mount_namespace.__file__] + show, capture_output=True,
                         text=True)
    print(f"the command's signals: {ran.stdout.split()} {ran.stderr.strip()}")
    if ran.returncode != 0 or ran.stdout != plain:
        failures.append(f"the command's signals: expected {plain.split()}, status 0")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
