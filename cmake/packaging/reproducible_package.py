"""Rewrites a .deb that CPack made so that two builds give the same bytes.

    reproducible_package.py <package.deb> <SOURCE_DATE_EPOCH>

A .deb is an ar archive: each member gets the mode 0644, owner root and the
time given, whatever the umask was. strip-nondeterminism, which does the
same for the ZIP, takes no .deb (1.13.1: "ar: Unknown file type"), and
binutils' deterministic ar dates every member 1970, not SOURCE_DATE_EPOCH.
"""

import os
import sys

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60


def fixed_deb(data, epoch):
    if not data.startswith(AR_MAGIC):
        sys.exit("not an ar archive")
    out = bytearray(AR_MAGIC)
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + AR_HEADER]
        if len(header) != AR_HEADER or header[58:60] != b"`\n":
            sys.exit(f"a broken ar header at byte {at}")
        size = int(header[48:58])
        fields = (header[0:16], b"%-12d" % epoch, b"%-6d" % 0, b"%-6d" % 0, b"%-8o" % 0o100644,
                  header[48:60])
        out += b"".join(fields)
        body_end = at + AR_HEADER + size + size % 2
        out += data[at + AR_HEADER:body_end]
        at = body_end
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
