"""The builder's flags win over cmake/build/hardening.cmake's.

    builder_flags_test.py <cmake> <source dir> <work dir>

Configures the project (programs only) as debhelper's cmake build system
does, with CXXFLAGS (CPPFLAGS appended) and LDFLAGS in the environment, and
reads morvik's compile and link lines from build.ninja:

- with dpkg-buildflags' hardening=+all, no flag is given twice;
- a builder's _FORTIFY_SOURCE=3 is not lowered, nor -fno-stack-protector,
  -fcf-protection=none or -Wl,-z,lazy undone;
- with -DKONSOLA_HARDENING=OFF none of the project's flags is added.
"""

import os
import re
import shutil
import subprocess
import sys

PROJECT_FLAGS = ["-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection",
                 "-Wdate-time", "-Wformat", "-Werror=format-security", "-D_FORTIFY_SOURCE=2",
                 "-Wl,-z,relro", "-Wl,-z,now", "-pie"]
# Debian 12's DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags on amd64.
DPKG_CXXFLAGS = ("-g -O2 -ffile-prefix-map={source}=. -fstack-protector-strong -Wformat "
                 "-Werror=format-security")
DPKG_CPPFLAGS = "-Wdate-time -D_FORTIFY_SOURCE=2"
DPKG_LDFLAGS = "-Wl,-z,relro -Wl,-z,now"


def lines(cmake, source, work, name, cxxflags, ldflags, *options):
    """morvik's main.cpp compile flags and its link flags, as lists."""
    tree = os.path.join(work, name)
    shutil.rmtree(tree, ignore_errors=True)
    env = {k: v for k, v in os.environ.items()
           if k not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS")}
    env.update(CXXFLAGS=cxxflags, LDFLAGS=ldflags)
    done = subprocess.run([cmake, "-S", source, "-B", tree, "-G", "Ninja",
                           "-DCMAKE_BUILD_TYPE=None", "-DBUILD_TESTING=OFF", *options],
                          env=env, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{name}: configuring failed\n{done.stdout}{done.stderr}")
    with open(os.path.join(tree, "build.ninja")) as ninja:
        text = ninja.read()
    compile_flags = re.search(r"^build morvik/CMakeFiles/morvik\.dir/main\.cpp\.o:.*?\n"
                              r"(?:  .*\n)*?  FLAGS = (.*)$", text, re.M).group(1).split()
    link_flags = re.search(r"^build bin/morvik:.*?\n(?:  .*\n)*?  LINK_FLAGS = (.*)$",
                           text, re.M).group(1).split()
    shutil.rmtree(tree, ignore_errors=True)
    print(f"{name}:\n  compile: {' '.join(compile_flags)}\n  link: {' '.join(link_flags)}")
    return compile_flags, link_flags


def main():
    cmake, source, work = sys.argv[1:4]
    problems = []
    dpkg = DPKG_CXXFLAGS.format(source=source) + " " + DPKG_CPPFLAGS

    compile_flags, link_flags = lines(cmake, source, work, "dpkg", dpkg, DPKG_LDFLAGS)
    for flags in (compile_flags, link_flags):
        twice = sorted({flag for flag in flags if flags.count(flag) > 1})
        if twice:
            problems.append(f"dpkg: given twice: {twice}")

    compile_flags, link_flags = lines(
        cmake, source, work, "against", "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 "
        "-fno-stack-protector -fcf-protection=none", "-Wl,-z,lazy")
    for flag in ("-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-fcf-protection",
                 "-Wl,-z,now"):
        if flag in compile_flags + link_flags:
            problems.append(f"against: {flag} added over the builder's own")

    compile_flags, link_flags = lines(cmake, source, work, "off", "-O2", "",
                                      "-DKONSOLA_HARDENING=OFF")
    added = [flag for flag in PROJECT_FLAGS if flag in compile_flags + link_flags]
    if added:
        problems.append(f"KONSOLA_HARDENING=OFF: added {added}")

    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
