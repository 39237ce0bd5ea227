"""Rewrites a .deb that CPack made so that two builds give the same bytes.

    reproducible_package.py <package.deb> <SOURCE_DATE_EPOCH>

A .deb is an ar archive: each member gets the mode 0644, owner root and the
time given, whatever the umask was. strip-nondeterminism, which does the
same for the ZIP, takes no .deb (1.13.1: "ar: Unknown file type"), and
binutils' deterministic ar dates every member 1970, not SOURCE_DATE_EPOCH.

The control file's Installed-Size is counted again from data.tar as
dpkg-gencontrol counts it: CPack adds each folder's size on the disk it
packs from, which one file system gives otherwise than another (a tmpfs
/tmp, an ext4 build folder).
"""

import gzip
import io
import math
import os
import re
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60


def members(data):
    """The ar archive's members: (name field, body)."""
    if not data.startswith(AR_MAGIC):
        sys.exit("not an ar archive")
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + AR_HEADER]
        if len(header) != AR_HEADER or header[58:60] != b"`\n":
            sys.exit(f"a broken ar header at byte {at}")
        size = int(header[48:58])
        yield header[0:16], data[at + AR_HEADER:at + AR_HEADER + size]
        at += AR_HEADER + size + size % 2


def installed_size(data_tar):
    """In KiB, as dpkg-gencontrol counts it: the bytes of each file and
    link, hard links once, and 1024 for each folder, rounded up once."""
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data_tar))) as archive:
        total = sum(member.size if member.isreg() else len(member.linkname) if member.issym()
                    else 0 if member.islnk() else 1024 for member in archive.getmembers())
    return math.ceil(total / 1024)


def with_installed_size(control_tar, size):
    """control.tar.gz with the control file's Installed-Size `size`; every
    other byte of each member as it was, compressed as gzip -9n does."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(control_tar))) as archive, \
            tarfile.open(fileobj=out, mode="w", format=archive.format) as rewritten:
        for member in archive.getmembers():
            content = archive.extractfile(member).read() if member.isreg() else None
            if member.isreg() and member.name.lstrip("./") == "control":
                content = re.sub(rb"(?m)^Installed-Size: .*$",
                                 b"Installed-Size: %d" % size, content)
                member.size = len(content)
            rewritten.addfile(member, io.BytesIO(content) if content is not None else None)
    return gzip.compress(out.getvalue(), compresslevel=9, mtime=0)


def fixed_deb(data, epoch):
    found = dict(members(data))
    sizes = {name.strip(): body for name, body in found.items()}
    out = bytearray(AR_MAGIC)
    for name, body in found.items():
        if name.strip() == b"control.tar.gz" and b"data.tar.gz" in sizes:
            body = with_installed_size(body, installed_size(sizes[b"data.tar.gz"]))
        out += b"".join((name, b"%-12d" % epoch, b"%-6d" % 0, b"%-6d" % 0, b"%-8o" % 0o100644,
                         b"%-10d" % len(body), b"`\n"))
        out += body + (b"\n" if len(body) % 2 else b"")
    return bytes(out)


def main():
    path, epoch = sys.argv[1], int(sys.argv[2])
    fixed_path = path + ".reproducible"
    with open(path, "rb") as package:
        data = fixed_deb(package.read(), epoch)
    with open(fixed_path, "wb") as fixed:
        fixed.write(data)
    os.chmod(fixed_path, 0o644)
    os.replace(fixed_path, path)


if __name__ == "__main__":
    main()
