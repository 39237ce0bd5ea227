"""The builder's flags win over cmake/build/hardening.cmake's.

    builder_flags_test.py <cmake> <source dir> <work dir> <ctest>

Configures the project (programs only) as debhelper's cmake build system
does, with CXXFLAGS (CPPFLAGS appended) and LDFLAGS in the environment, and
reads morvik's compile and link lines from build.ninja:

- with dpkg-buildflags' hardening=+all, no flag is given twice;
- a builder's _FORTIFY_SOURCE=3 is not lowered, nor -fno-stack-protector,
  -fcf-protection=none or -Wl,-z,lazy undone;
- with -DKONSOLA_HARDENING=OFF none of the project's flags is added;
- with dpkg-buildflags' sanitize=+address,+undefined the programs are not
  linked static, the configure output says so in one line, and the project
  adds no flag of its own; that tree, with its tests, must then build the
  programs and unit tests, and its transcripts and unit tests pass under the
  sanitizers.
"""

import os
import re
import shutil
import subprocess
import sys
import time

import builder_flags
import report

PROJECT_FLAGS = ["-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection",
                 "-Wdate-time", "-Wformat", "-Werror=format-security", "-D_FORTIFY_SOURCE=2",
                 "-Wl,-z,relro", "-Wl,-z,now", "-pie"]
# Debian 12's DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags on amd64.
DPKG_CXXFLAGS = ("-g -O2 -ffile-prefix-map={source}=. -fstack-protector-strong -Wformat "
                 "-Werror=format-security")
DPKG_CPPFLAGS = "-Wdate-time -D_FORTIFY_SOURCE=2"
DPKG_LDFLAGS = "-Wl,-z,relro -Wl,-z,now"
# Debian 12's DEB_BUILD_MAINT_OPTIONS=sanitize=+address,+undefined dpkg-buildflags
# on amd64 (its CPPFLAGS are the ones above).
SANITIZE_CXXFLAGS = ("-g -O2 -ffile-prefix-map={source}=. -fsanitize=address "
                     "-fno-omit-frame-pointer -fsanitize=undefined -fstack-protector-strong "
                     "-Wformat -Werror=format-security")
SANITIZE_LDFLAGS = "-fsanitize=address -fsanitize=undefined -Wl,-z,relro"
# What links a program, or a part of its runtime, static.
STATIC_FLAGS = ("-static", "-static-pie", "-static-libstdc++", "-static-libgcc")


def lines(cmake, source, work, name, cxxflags, ldflags, *options, keep=False):
    """morvik's main.cpp compile flags and its link flags, as lists, and
    what configuring printed; the tree is removed unless `keep`."""
    tree = os.path.join(work, name)
    shutil.rmtree(tree, ignore_errors=True)
    env = builder_flags.without()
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
    if not keep:
        shutil.rmtree(tree, ignore_errors=True)
    print(f"{name}:\n  compile: {' '.join(compile_flags)}\n  link: {' '.join(link_flags)}")
    return compile_flags, link_flags, done.stdout


def sanitized(cmake, source, work, ctest):
    """Debian's sanitize flags: no static linking, said once as configuring
    goes, nothing of the project's added, and a tree that builds and passes
    its transcripts and unit tests."""
    problems = []
    cxxflags = SANITIZE_CXXFLAGS.format(source=source) + " " + DPKG_CPPFLAGS
    compile_flags, link_flags, output = lines(cmake, source, work, "sanitize", cxxflags,
                                              SANITIZE_LDFLAGS, "-DBUILD_TESTING=ON",
                                              keep=True)
    static = [flag for flag in link_flags if flag in STATIC_FLAGS]
    if static:
        problems.append(f"sanitize: morvik linked with {static}")
    for flags, given in ((compile_flags, cxxflags.split()), (link_flags, SANITIZE_LDFLAGS.split())):
        added = [flag for flag in PROJECT_FLAGS if flags.count(flag) > given.count(flag)]
        if added:
            problems.append(f"sanitize: the project added {added}")
    said = [line for line in output.splitlines() if "morvik and pellan link" in line]
    print("\n".join(said))
    if len(said) != 1 or not re.fullmatch(r"-- morvik and pellan link: shared, not static, .*"
                                          r"sanitizers \(address, undefined\).*", said[0]):
        problems.append(f"sanitize: configuring said {said}, not once that the programs link "
                        "shared for the builder's sanitizers")
    if problems:
        return problems

    tree = os.path.join(work, "sanitize")
    started = time.monotonic()
    # The programs, the unit tests, and the leak canary that a transcript
    # under LeakSanitizer must catch.
    steps = [[cmake, "--build", tree, "-j", "2", "--target", "morvik", "pellan", "unit_tests",
              "leak_canary"],
             # The tests of these two folders, each run by its ctest alone.
             [ctest, "--test-dir", os.path.join(tree, "tests", "transcripts"),
              "--output-on-failure", "-j", "2", "--no-tests=error"],
             [ctest, "--test-dir", os.path.join(tree, "tests", "unit"),
              "--output-on-failure", "-j", "2", "--no-tests=error"]]
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True, check=False)
        print(done.stdout[-3000:])
        if done.returncode != 0:
            problems.append(f"sanitize: {' '.join(step)} failed\n{done.stdout[-20000:]}"
                            f"{done.stderr[-5000:]}")
            return problems
    print(f"sanitize: built and tested in {time.monotonic() - started:.0f} s")
    shutil.rmtree(tree, ignore_errors=True)
    return problems


def main():
    cmake, source, work, ctest = sys.argv[1:5]
    problems = []
    dpkg = DPKG_CXXFLAGS.format(source=source) + " " + DPKG_CPPFLAGS

    compile_flags, link_flags, _ = lines(cmake, source, work, "dpkg", dpkg, DPKG_LDFLAGS)
    for flags in (compile_flags, link_flags):
        twice = sorted({flag for flag in flags if flags.count(flag) > 1})
        if twice:
            problems.append(f"dpkg: given twice: {twice}")

    compile_flags, link_flags, _ = lines(
        cmake, source, work, "against", "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 "
        "-fno-stack-protector -fcf-protection=none", "-Wl,-z,lazy")
    for flag in ("-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-fcf-protection",
                 "-Wl,-z,now"):
        if flag in compile_flags + link_flags:
            problems.append(f"against: {flag} added over the builder's own")

    compile_flags, link_flags, _ = lines(cmake, source, work, "off", "-O2", "",
                                         "-DKONSOLA_HARDENING=OFF")
    added = [flag for flag in PROJECT_FLAGS if flag in compile_flags + link_flags]
    if added:
        problems.append(f"KONSOLA_HARDENING=OFF: added {added}")

    problems += sanitized(cmake, source, work, ctest)

    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
