"""dpkg-shlibdeps for a cross build's package, which CPack runs in its place.

    cross_shlibdeps.py <dpkg-shlibdeps arguments>...

Debian's cross packages (libc6-arm64-cross and the like) keep the target's
libraries in /usr/<triple>/lib, and their shlibs and symbols files name
the packages as libc6:arm64 or libgcc-s1-arm64-cross. On the target the
packages are libc6 and libgcc-s1: the architecture qualifier and the cross
suffix are dropped from what dpkg-shlibdeps prints. DEB_HOST_ARCH, which
cmake/packaging/cpack_epoch.cmake sets, names the architecture.
"""

import os
import re
import subprocess
import sys


def main():
    arch = os.environ.get("DEB_HOST_ARCH", "")
    done = subprocess.run(["dpkg-shlibdeps", *sys.argv[1:]], capture_output=True, text=True,
                          check=False)
    sys.stderr.write(done.stderr)
    out = done.stdout
    if arch:
        out = re.sub(rf"([a-z0-9][a-z0-9.+-]*?)(?:-{re.escape(arch)}-cross|:{re.escape(arch)})"
                     r"(?=[\s,(]|$)", r"\1", out)
    sys.stdout.write(out)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())
