"""The release's packages built once more give the same bytes.

    reproducible_test.py <cmake> <cpack> <source dir> <work dir> <version>
                         <release work dir> [windows]

release.make (tests/release) built the .deb and, with "windows", the
Windows ZIP and MSI (packed there unsigned). reprotest (Debian package reprotest)
builds them again from the release's source tarball, with the same glibc: from
another path, under umask 002 instead of 022, in another time zone and
locale, with another home folder, PATH, CPU count and address layout, and
with its clock more than a year ahead (faketime). They must be the release's
bytes (reprotest's control build, --control-build); where they differ,
reprotest shows what diffoscope finds. Then neither may hold a path of the
build, and the times inside are the build's SOURCE_DATE_EPOCH, which here
is the latest changelog entry's.

It runs with reprotest's "null" server, on this machine as it is. Its
variations that need more than that are left out: another user (sudo and a
second account), another file order (disorderfs, which needs FUSE), another
host and domain name (a UTS namespace) and another kernel personality.
Where faketime cannot run for want of a writable /dev/shm, as in some
chroots, it is skipped and says so; so it is where release.make made no
release.
"""

import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

DEB_ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()
VARIATIONS = "-user_group,-fileordering,-domain_host,-kernel"


# What a distribution's build exports for its own compiler; the builds here
# take the project's flags alone, as a user's do.
from builder_flags import NAMES as BUILDER_FLAGS
import changelog
import made as release_record
import report


def unpacked_source(tarball, work):
    """The release's source tarball unpacked, as its trees were built from
    it; reprotest copies it again for each build."""
    subprocess.run(["tar", "-xzf", tarball, "-C", work], check=True)
    return os.path.join(work, os.path.basename(tarball)[:-len(".tar.gz")])


def build_again(source, store, command, folder, controls):
    """reprotest's verdict on the files of `folder` after `command`, built
    once with its variations and compared with `controls`, and the paths of
    the build's copies of them."""
    env = dict(os.environ)
    for name in ("SOURCE_DATE_EPOCH",) + BUILDER_FLAGS:
        env.pop(name, None)
    # reprotest reads the control build as it keeps its own builds.
    kept = os.path.join(store + ".control", "source-root", folder)
    os.makedirs(kept)
    for control in controls:
        shutil.copyfile(control, os.path.join(kept, os.path.basename(control)))
    done = subprocess.run(["reprotest", "--vary=" + VARIATIONS, "--store-dir", store,
                           "--control-build", store + ".control", "--source-root", source,
                           command, f"{folder}/*", "--", "null"],
                          capture_output=True, text=True, env=env, check=False)
    # The build's own output is long; what reprotest concludes is at the end.
    print(done.stdout[-20000:], done.stderr[-4000:], sep="")
    built = os.path.join(store, "experiment-1", "source-root", folder)
    # Where the two are the same, reprotest keeps no copy of the build's.
    found = built if os.path.isdir(built) else kept
    return done.returncode, [os.path.join(found, os.path.basename(c)) for c in controls]


def glibc_version(folder):
    """The version of glibc the release embeds, by its source package's
    .dsc beside the files (tools/libc)."""
    for name in os.listdir(folder):
        found = re.fullmatch(r"glibc_(.+)\.dsc", name)
        if found:
            return found.group(1)
    return None


def build_paths_in(package, folders):
    """A build folder's path anywhere in the package's bytes, or in the bytes
    of the files it holds."""
    blobs = []
    if package.endswith(".msi"):
        # Its tables' strings are stored as they are; its cabinet is
        # compressed, and holds the ZIP's programs and files.
        with open(package, "rb") as installer:
            blobs = [installer.read()]
    elif package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            blobs = [archive.read(entry) for entry in archive.infolist()]
    else:
        unpacked = package + ".unpacked"
        subprocess.run(["dpkg-deb", "-R", package, unpacked], check=True)
        for top, _dirs, files in os.walk(unpacked):
            for name in files:
                path = os.path.join(top, name)
                # A link member holds its target, not what that names here.
                if os.path.islink(path):
                    blobs.append(os.readlink(path).encode())
                    continue
                with open(path, "rb") as member:
                    blobs.append(member.read())
    return [f"{os.path.basename(package)} holds the path {folder}"
            for folder in folders if any(folder.encode() in blob for blob in blobs)]


def times_in(package, epoch):
    """Every time stamp of the package's members and files is `epoch`."""
    problems = []
    if package.endswith(".msi"):
        # The summary information's times; the cabinet's members' times
        # reprotest compares, with its clock a year ahead.
        summary = subprocess.run(["msiinfo", "suminfo", package], capture_output=True,
                                 text=True, check=True).stdout
        stamp = time.strftime("%a %b %e %H:%M:%S %Y", time.gmtime(epoch))
        return [f"{os.path.basename(package)}: {line}, not {stamp}"
                for line in summary.splitlines()
                if line.startswith(("Created:", "Last saved:")) and not line.endswith(stamp)]
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            expected = tuple(time.gmtime(epoch)[:6])
            problems += [f"{e.filename}: dated {e.date_time}, expected {expected}"
                         for e in archive.infolist() if e.date_time != expected]
        return problems
    members = subprocess.run(["ar", "tv", package], capture_output=True, text=True,
                             check=True).stdout
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], capture_output=True,
                             check=True).stdout
    tar = subprocess.run(["tar", "--list", "--full-time", "--verbose", "--utc"],
                         input=listing, capture_output=True, check=True).stdout.decode()
    stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))
    problems += [f"{line}: not dated {stamp}" for line in tar.splitlines() if stamp not in line]
    ar_stamp = time.strftime("%b %e %H:%M %Y", time.gmtime(epoch))
    problems += [f"ar member {line}: not dated {ar_stamp}" for line in members.splitlines()
                 if ar_stamp not in line]
    return problems


def faketime_fails():
    """Why reprotest's faketime cannot set a clock here, if it cannot: the
    wrapper takes a POSIX semaphore (sem_open), which needs a writable
    /dev/shm, as a chroot or container may lack."""
    ran = subprocess.run(["faketime", "-f", "+400d", "true"], capture_output=True, text=True,
                         check=False)
    return ran.stderr.strip() if ran.returncode != 0 else None


def main():
    cmake, cpack, source, work, version, release_work = sys.argv[1:7]
    windows = sys.argv[7:8] == ["windows"]
    why = faketime_fails()
    if why and "sem_open" in why:
        print("skipped: reprotest's faketime needs a writable /dev/shm for its semaphore:",
              why.splitlines()[0])
        return 0
    if why:
        print("FAIL: faketime, which reprotest runs the build under, fails:", why)
        return 1
    made = release_record.record(release_work)
    if not made:
        return 0
    glibc = glibc_version(made["signed"])
    libc = os.path.join(release_work, "libc", glibc or "", DEB_ARCH)
    if not glibc or not os.path.isdir(libc):
        if made.get("trees") is None:
            print("skipped: the release was copied from another tree, without its glibc")
            return 0
        print(f"FAIL: no glibc of the release unpacked in {libc}")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.environ["TZ"] = "UTC"  # for the listings read back here
    copy = unpacked_source(os.path.join(made["signed"], f"konsola-{version}.tar.gz"), work)
    epoch = changelog.epoch(source)
    # As tools/release builds them: the Linux tree with the release's glibc.
    # Each kind's packages are moved into a folder of their own, which
    # reprotest compares.
    deb = f"konsola_{version}_{DEB_ARCH}.deb"
    kinds = [("deb", f"{cmake} --preset release -DKONSOLA_LIBC_ROOT={libc}"
                     f" && {cmake} --build --preset release"
                     f" && {cpack} -G DEB --config build/release/CPackConfig.cmake"
                     f" -B build/release && mkdir build/packed && mv build/release/{deb}"
                     f" build/packed/",
              [os.path.join(made["signed"], deb)])]
    if windows:
        names = [f"konsola-{version}-win64.{kind}" for kind in ("zip", "msi")]
        kinds.append(("windows", f"{cmake} --preset windows -DBUILD_TESTING=OFF"
                                 f" && {cmake} --build --preset windows"
                                 f" && {cpack} -G 'ZIP;External'"
                                 f" --config build/windows/CPackConfig.cmake -B build/windows"
                                 f" && mkdir build/packed"
                                 f" && mv {' '.join('build/windows/' + n for n in names)}"
                                 f" build/packed/",
                      [os.path.join(made["unsigned"], name) for name in names]))
    problems = []
    for kind, command, controls in kinds:
        status, packages = build_again(copy, os.path.join(work, kind), command, "build/packed",
                                       controls)
        if status != 0 or not all(os.path.exists(package) for package in packages):
            problems.append(f"{kind}: reprotest status {status}, against the release's "
                            f"{', '.join(os.path.basename(control) for control in controls)}")
            continue
        for package in packages:
            problems += build_paths_in(package, [work, source, "/reprotest."])
            problems += times_in(package, epoch)
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
