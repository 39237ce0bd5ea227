"""The programs are hardened as a distribution builds them.

    hardening_test.py <linking> <program>...

<linking> is how the build links them (KONSOLA_LINKING,
cmake/build/static_runtime.cmake). A program that loads the shared C library is
read by hardening-check (Debian package devscripts), which must find each
protection the platform can show. hardening-check cannot read a static-pie
program: it calls it a "regular shared library (ignored)" and looks for the
stack protector among dynamic symbols, which a static program has none of.
So a fully static program is read with readelf and objdump instead, for the
same four protections:

- position independent: ELF type DYN, and the PIE flag in DT_FLAGS_1;
- read-only relocations: a GNU_RELRO segment;
- immediate binding: BIND_NOW in DT_FLAGS, or NOW in DT_FLAGS_1;
- stack protector: functions of the programs' own code (their namespaces
  console, morvik and pellan, from the unstripped program's symbols) call
  __stack_chk_fail.

It must also be fully static: no interpreter and no NEEDED library. A plain
static program (Debian's armhf glibc has no static-pie) is not position
independent and has no dynamic section; only the first checks apply.

Stack clash protection and control flow integrity are compiled in too, but
Debian 12's start files carry no CET note and these programs have no frame
large enough to probe, so neither can be shown; fortification is explained
in docs/packaging.md, "Hardening".
"""

import re
import subprocess
import sys
import report

REQUIRED = {
    "Position Independent Executable": "yes",
    "Stack protected": "yes",
    "Read-only relocations": "yes",
    "Immediate binding": "yes",
}
OWN_CODE = re.compile(r"^[0-9a-f]+ <(?:.*[^\w])?(console|morvik|pellan)::")


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {done.returncode}\n{done.stderr}")
    return done.stdout


def dynamic_program(program):
    report = subprocess.run(["hardening-check", program], capture_output=True, text=True,
                            check=False).stdout
    print(report, end="")
    found = dict(line.strip().split(": ", 1) for line in report.splitlines()[1:]
                 if ": " in line)
    return [f"{program}: {name}: {found.get(name)!r}, expected {value!r}"
            for name, value in REQUIRED.items() if found.get(name) != value]


def protected_functions(program):
    """The program's own functions that call __stack_chk_fail."""
    calling = set()
    function = None
    for line in run("objdump", "-d", "-C", "--no-show-raw-insn", program).splitlines():
        if line and not line[0].isspace():
            function = line if OWN_CODE.match(line) else None
        elif function and "<__stack_chk_fail" in line:
            calling.add(function.split(" <", 1)[1].split("(", 1)[0])
    return calling


def static_program(program, pie):
    header = run("readelf", "-hW", program)
    segments = run("readelf", "-lW", program)
    dynamic = run("readelf", "-dW", program)
    elf_type = re.search(r"^\s*Type:\s+(\S+)", header, re.M).group(1)
    flags_1 = re.search(r"\(FLAGS_1\)\s+Flags:(.*)$", dynamic, re.M)
    flags = re.search(r"\(FLAGS\)\s+(.*)$", dynamic, re.M)
    flags_1 = flags_1.group(1).split() if flags_1 else []
    flags = flags.group(1).split() if flags else []
    protected = protected_functions(program)
    found = {
        "fully static": "INTERP" not in segments and "(NEEDED)" not in dynamic,
        "Read-only relocations": re.search(r"^\s*GNU_RELRO\s", segments, re.M) is not None,
        "Stack protected": bool(protected),
    }
    if pie:
        found["Position Independent Executable"] = elf_type == "DYN" and "PIE" in flags_1
        found["Immediate binding"] = "BIND_NOW" in flags or "NOW" in flags_1
    print(f"{program}: ELF type {elf_type}, DT_FLAGS {flags}, DT_FLAGS_1 {flags_1}; "
          f"{len(protected)} of its own functions call __stack_chk_fail, such as "
          f"{sorted(protected)[:3]}")
    for name, good in found.items():
        print(f" {name}: {'yes' if good else 'NO'}")
    return [f"{program}: {name}: no" for name, good in found.items() if not good]


def main():
    linking, programs = sys.argv[1], sys.argv[2:]
    problems = []
    for program in programs:
        if linking in ("static-pie", "static"):
            problems += static_program(program, pie=linking == "static-pie")
        else:
            problems += dynamic_program(program)
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
