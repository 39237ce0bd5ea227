"""Rewrites a package that CPack made so that two builds give the same bytes.

    reproducible_package.py <package.deb|package.zip> <SOURCE_DATE_EPOCH>

A .deb is an ar archive: each member gets the mode 0644, owner root and the
time given, whatever the umask was. A ZIP gets its entries in name order,
each dated at the time given (in UTC: the format has no time zone), with the
mode 0755 for folders and programs and 0644 for the rest, and no extra
fields, which would carry the builder's user and group ids.
"""

import os
import sys
import time
import zipfile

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


def write_fixed_zip(path, fixed_path, epoch):
    date_time = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path) as old, zipfile.ZipFile(fixed_path, "w") as new:
        for entry in sorted(old.infolist(), key=lambda e: e.filename):
            mode = entry.external_attr >> 16
            if entry.is_dir():
                mode, kind, compression = 0o040755, 0x10, zipfile.ZIP_STORED
            else:
                mode = 0o100755 if mode & 0o111 else 0o100644
                kind, compression = 0, zipfile.ZIP_DEFLATED
            fixed = zipfile.ZipInfo(entry.filename, date_time)
            fixed.create_system = 3  # Unix, so that the modes are read
            fixed.external_attr = mode << 16 | kind
            fixed.compress_type = compression
            new.writestr(fixed, old.read(entry), compresslevel=9)


def main():
    path, epoch = sys.argv[1], int(sys.argv[2])
    fixed_path = path + ".reproducible"
    if path.endswith(".deb"):
        with open(path, "rb") as package:
            data = fixed_deb(package.read(), epoch)
        with open(fixed_path, "wb") as fixed:
            fixed.write(data)
    else:
        write_fixed_zip(path, fixed_path, epoch)
    os.chmod(fixed_path, 0o644)
    os.replace(fixed_path, path)


if __name__ == "__main__":
    main()
