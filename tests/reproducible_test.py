"""Two builds of the packages from this tree give the same bytes.

    reproducible_test.py <cmake> <cpack> <source dir> <work dir> <version> [windows]

Each package is built twice, in two build folders at different paths; the
second build runs under another umask, time zone and locale, with its clock
two days ahead (faketime). The .deb, and with "windows" the Windows ZIP,
must be identical (cmp); where they differ, diffoscope says how. Neither may
hold a path of the build, and the times inside them are the build's
SOURCE_DATE_EPOCH, which here is the latest changelog entry's.
"""

import os
import shutil
import subprocess
import sys
import time
import zipfile

DEB_ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


def locales():
    """Two locales as different as this machine has: Polish where it is
    installed, else the C locale in UTF-8 against POSIX."""
    available = subprocess.run(["locale", "-a"], capture_output=True, text=True,
                               check=False).stdout.split()
    polish = [name for name in available if name.lower() in ("pl_pl.utf8", "pl_pl.utf-8")]
    return ("C.UTF-8", polish[0] if polish else "POSIX")


def variations():
    first_locale, second_locale = locales()
    return [
        {"folder": "first/build", "umask": 0o022, "wrap": [],
         "env": {"TZ": "UTC", "LC_ALL": first_locale}},
        {"folder": "second/a/longer/path/to/the/build", "umask": 0o002,
         "wrap": ["faketime", "-f", "+2d"],
         "env": {"TZ": "Pacific/Kiritimati", "LC_ALL": second_locale}},
    ]


def build(tools, source, folder, preset, variation, package_name):
    """Configures the preset into `folder`, builds it and makes the package;
    the package's path, or None with what went wrong printed."""
    env = dict(os.environ, **variation["env"])
    env.pop("SOURCE_DATE_EPOCH", None)
    old_umask = os.umask(variation["umask"])
    try:
        cmake, cpack = tools
        for command in ([cmake, "--preset", preset, "-B", folder, "-DBUILD_TESTING=OFF"],
                        [cmake, "--build", folder, "-j", "2"],
                        [cpack, "-G", "ZIP" if preset == "windows" else "DEB",
                         "--config", os.path.join(folder, "CPackConfig.cmake"), "-B",
                         os.path.join(folder, "package")]):
            done = subprocess.run(variation["wrap"] + command, cwd=source, env=env,
                                  capture_output=True, text=True, check=False)
            if done.returncode != 0:
                print(f"{' '.join(command)}: status {done.returncode}\n{done.stdout}{done.stderr}")
                return None
    finally:
        os.umask(old_umask)
    return os.path.join(folder, "package", package_name)


def compare(first, second):
    if subprocess.run(["cmp", first, second], check=False).returncode == 0:
        return []
    if shutil.which("diffoscope"):
        report = subprocess.run(["diffoscope", "--no-progress", first, second],
                                capture_output=True, text=True, check=False)
        print(report.stdout[:20000], report.stderr[:2000])
    else:
        print("(install diffoscope, Debian package diffoscope-minimal, to see how they differ)")
    return [f"{os.path.basename(first)}: the two builds differ"]


def build_paths_in(package, folders):
    """A build folder's path anywhere in the package's bytes, or in the bytes
    of the files it holds."""
    blobs = []
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            blobs = [archive.read(entry) for entry in archive.infolist()]
    else:
        unpacked = package + ".unpacked"
        subprocess.run(["dpkg-deb", "-R", package, unpacked], check=True)
        for top, _dirs, files in os.walk(unpacked):
            for name in files:
                with open(os.path.join(top, name), "rb") as member:
                    blobs.append(member.read())
    return [f"{os.path.basename(package)} holds the path {folder}"
            for folder in folders if any(folder.encode() in blob for blob in blobs)]


def changelog_epoch(source):
    return int(subprocess.run(["dpkg-parsechangelog", "-l",
                               os.path.join(source, "packaging/changelog"), "-STimestamp"],
                              capture_output=True, text=True, check=True).stdout)


def times_in(package, epoch):
    """Every time stamp of the package's members and files is `epoch`."""
    problems = []
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            expected = tuple(time.gmtime(epoch)[:6])
            problems += [f"{e.filename}: dated {e.date_time}, expected {expected}"
                         for e in archive.infolist() if e.date_time != expected]
        return problems
    members = subprocess.run(["ar", "tvO", package], capture_output=True, text=True,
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


def main():
    cmake, cpack, source, work, version = sys.argv[1:6]
    windows = sys.argv[6:7] == ["windows"]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.environ["TZ"] = "UTC"  # for the listings read back here
    epoch = changelog_epoch(source)
    kinds = [("release", f"konsola_{version}_{DEB_ARCH}.deb")]
    if windows:
        kinds.append(("windows", f"konsola-{version}-win64.zip"))
    problems = []
    for preset, package_name in kinds:
        folders = [os.path.join(work, preset, v["folder"]) for v in variations()]
        packages = [build((cmake, cpack), source, folder, preset, v, package_name)
                    for folder, v in zip(folders, variations())]
        if None in packages:
            problems.append(f"{preset}: a build failed")
            continue
        print(f"{preset}: {package_name} built twice")
        problems += compare(*packages)
        problems += build_paths_in(packages[0], [work, source])
        problems += times_in(packages[0], epoch)
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
