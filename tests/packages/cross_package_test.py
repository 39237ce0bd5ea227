"""A cross-built package is for its compiler's architecture, whatever
architecture the environment names.

    cross_package_test.py <cmake> <cpack> <source dir> <dev build dir> <work dir>
                          <version> <arch>

The package roots tests make the arm64 and armhf packages in release trees of
their own (package_roots_test.package). Here that is done as it is within
dpkg-buildpackage, which exports the build machine's DEB_HOST_ARCH and the
rest of dpkg-architecture's variables, and its compiler flags: the package
must be konsola_<version>_<arch>.deb, say so in its control file, depend on
nothing (its programs are fully static), and hold programs for that
architecture's processor.
"""

import io
import os
import struct
import subprocess
import sys
import tarfile

# The modules beside this script are read, never compiled into the source tree.
sys.dont_write_bytecode = True
from package_roots_test import package
import report

# Each architecture's ELF class (1: 32-bit, 2: 64-bit) and machine.
ELF = {"arm64": (2, 183), "armhf": (1, 40)}
PROGRAMS = ("usr/bin/morvik", "usr/bin/pellan")


def builder_environment():
    """The variables dpkg-buildpackage exports on this machine: every one of
    dpkg-architecture's, for the machine itself, and dpkg-buildflags'."""
    env = dict(os.environ)
    for command in (["dpkg-architecture", "-f", "-l"], ["dpkg-buildflags"]):
        listed = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        env.update(line.split("=", 1) for line in listed.splitlines() if "=" in line)
    return env


def elf_header(data):
    """(class, machine) of an ELF file's bytes, or None."""
    if data[:4] != b"\x7fELF":
        return None
    byte_order = "<" if data[5] == 1 else ">"
    return data[4], struct.unpack(byte_order + "H", data[18:20])[0]


def check(deb, arch):
    problems = []
    for field, wanted in (("Architecture", arch), ("Depends", "")):
        given = subprocess.run(["dpkg-deb", "-f", deb, field], capture_output=True, text=True,
                               check=True).stdout.strip()
        if given != wanted:
            problems.append(f"{field}: {given!r}, expected {wanted!r}")
    files = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True,
                           check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(files)) as tar:
        for program in PROGRAMS:
            header = elf_header(tar.extractfile("./" + program).read(64))
            if header != ELF[arch]:
                problems.append(f"{program}: ELF class and machine {header}, "
                                f"expected {ELF[arch]} for {arch}")
    return problems


def main():
    cmake, cpack, source, dev, work, version, arch = sys.argv[1:8]
    args = {"cmake": cmake, "cpack": cpack, "source": source, "dev": dev, "work": work,
            "version": version}
    env = builder_environment()
    print(f"as under dpkg-buildpackage: DEB_HOST_ARCH={env['DEB_HOST_ARCH']}, "
          f"CXXFLAGS={env.get('CXXFLAGS', '')}")
    os.environ.clear()
    os.environ.update(env)
    deb, problem = package(args, arch, os.path.join(work, "cross-" + arch))
    problems = [problem] if problem else check(deb, arch)
    return report.finish(problems, None if problems else
                         f"{os.path.basename(deb)}: {arch}, its programs too")


if __name__ == "__main__":
    sys.exit(main())
