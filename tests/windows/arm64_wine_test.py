"""The Windows ARM64 programs and installer of the release under arm64 Wine,
in an arm64 Debian 13 root, through qemu-user-static's binfmt handler: what
a user of Windows on ARM64 meets, as near as this machine can show it.

    arm64_wine_test.py <cmake> <source dir> <release work dir> <roots dir> <work dir>

The programs, and the stand-ins and helpers the Windows tests run beside
them, come from the release's kept windows-arm64 tree (release.make's
made.json), the MSI from its signed folder. The root, Debian 13 of arm64
with its wine64, is made once by mmdebstrap into <roots dir>, where the
package roots are kept (package_roots_test.py), and unpacked afresh in memory
for each run. Its packages are extracted, not installed: dpkg under qemu
would unpack their 800 MB emulated, for minutes, and Wine needs none of
their scripts, but for the loader's cache (ldconfig). There, as the x64
programs are tested under Wine:

  - each program's version resource, icon group and icons are the x64
    program's, byte for byte (wrestool);
  - morvik.exe answers every transcript, byte for byte, in the Windows text
    mode, and pellan.exe its own, among the stand-ins of the four programs;
  - pellan.exe starts each program by its full path, and never a look-alike
    in its working folder (pellan_starts.cmake);
  - a failed write ends each program's run as its manual says (fault_test.py);
  - msiexec installs the MSI, whose Start menu entries start the programs in
    Program Files\\konsola, and removes it again without a trace there.

qemu's default CPU enforces BTI, which Wine's entry into its system calls
trips: the root runs with QEMU_CPU=cortex-a76. Every program's output goes
to a file, as the transcripts and the fault runs have it: Wine's helper
processes inherit it and outlive the program, so a pipe would be read until
the Wine server ends.

It needs root, for its mount namespace; where it cannot have that, the
binfmt handler, the mirror or the release's tree, it says "skipped: <why>".
"""

import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "packages"))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))

import package_roots_test as roots  # noqa: E402
import report  # noqa: E402
from apt_sources import machine_mirror  # noqa: E402
from msi_test import files_in, shortcut  # noqa: E402

RELEASE, ARCH = "trixie", "arm64"
# Wine, and what the runs use besides it: sh, env, mktemp, grep, ldconfig.
PACKAGES = ("wine64", "dash", "coreutils", "grep", "libc-bin")
VARIANT = "extract"
# What installing would have made, as the extract variant runs these hooks:
# the folders the runs mount or write in, and the loader's cache.
HOOKS = ('--extract-hook=mkdir -p "$1/proc" "$1/dev" "$1/root" "$1/tmp"',
         '--extract-hook=chroot "$1" /sbin/ldconfig')
# Wine's own loader and server, as the x64 tests run them: the packages'
# commands in /usr/bin are alternatives, which extracting does not set.
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
CHECK = "/opt/check"
PROGRAMS = ("morvik", "pellan")
ARM64_MACHINE = 0xAA64
# The environment of every Wine run in the root, as the x64 tests give theirs.
WINE_ENVIRONMENT = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root",
                    "WINEDEBUG": "-all", "DISPLAY": "", "WAYLAND_DISPLAY": "",
                    "QEMU_CPU": "cortex-a76", "XDG_RUNTIME_DIR": "/tmp",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINELOADER": "/usr/lib/wine/wine64"}
PREFIXES = {
    "plain": {"WINEPREFIX": "/root/wine"},
    # Wine runs the stand-ins in place of its own programs (wine_prefix.cmake).
    "shell": {"WINEPREFIX": "/root/wine-shell",
              "WINEDLLOVERRIDES": "taskmgr.exe,control.exe,cmd.exe,explorer.exe=n,b"},
}


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False,
                          stdin=subprocess.DEVNULL, **options)


def skip_reason(made):
    if os.geteuid() != 0:
        return "it needs root, for chroot and a mount namespace"
    if os.uname().machine != "x86_64":
        return "the Windows ARM64 programs are tested from amd64"
    if not made:
        return "release.make made no release with its trees"
    tree = os.path.join(made["trees"], "windows-arm64")
    if not os.path.isfile(os.path.join(tree, "bin", "morvik.exe")):
        return f"the release kept no windows-arm64 tree with its tests in {made['trees']}"
    if not machine_mirror():
        return "this machine's apt sources name no Debian mirror"
    return None


def release_made(work):
    try:
        with open(os.path.join(work, "made.json")) as file:
            return json.load(file)
    except OSError:
        return None


# Enters the root ($0) in the folder of it that the working folder is, where
# that lies in the root, else in its /, as a test's scripts run the programs
# in folders of their own. Without a semicolon: CMake's scripts are given it
# in a list.
ENTER = """here=$(pwd -P)
inside=/
if [ "${here#"$0"/}" != "$here" ]
then inside=${here#"$0"}
fi
exec chroot "$0" env -C "$inside" "$@"
"""


class Wine:
    """Commands run in the root with one of its Wine prefixes."""

    def __init__(self, root):
        self.root = os.path.realpath(root.path)

    def command(self, prefix, *command):
        env = dict(WINE_ENVIRONMENT, **PREFIXES[prefix])
        return [shutil.which("env"), "-i", *(f"{name}={value}" for name, value in env.items()),
                "/bin/sh", "-c", ENTER, self.root, *command]

    def __call__(self, prefix, *command, folder=None):
        return run(self.command(prefix, *command), cwd=folder)


def machine(program):
    """The machine a Windows program is for, by its PE header."""
    at = struct.unpack_from("<I", program, 0x3C)[0]
    if program[at:at + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", program, at + 4)[0]


# The resources every Windows program carries: its version (with its Polish
# letters), its icon group and the icons' images, by wrestool's types.
RESOURCES = {"version": 16, "icon group": 14, "icons": 3}


def resource_problems(made, work):
    """Each ARM64 program's resources are the x64 one's, byte for byte."""
    if not shutil.which("wrestool"):
        print("the resources are not compared: no wrestool (Debian package icoutils)")
        return []
    problems = []
    programs = {}
    for suffix in ("win64", "win-arm64"):
        archive = glob.glob(os.path.join(made["signed"], f"*-{suffix}.zip"))[0]
        with zipfile.ZipFile(archive) as zipped:
            for program in PROGRAMS:
                path = os.path.join(work, suffix, f"{program}.exe")
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as out:
                    out.write(zipped.read(f"{os.path.basename(archive)[:-4]}/bin/{program}.exe"))
                programs[(suffix, program)] = path
    for program in PROGRAMS:
        for what, kind in RESOURCES.items():
            found = [subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}",
                                     programs[(suffix, program)]], capture_output=True,
                                    check=False).stdout for suffix in ("win64", "win-arm64")]
            if not found[0] or found[0] != found[1]:
                problems.append(f"{program}.exe for ARM64: its {what} resource is not the x64 "
                                f"one's ({len(found[1])} bytes, the x64 one {len(found[0])})")
    print("the ARM64 programs' version, icon group and icons: the x64 ones', byte for byte")
    return problems


def prepare(root, made, tree):
    """The programs of the signed ZIP, the helpers and the MSI in the
    root's /opt/check; or a problem."""
    check = root.at(CHECK)
    os.makedirs(check)
    archive = glob.glob(os.path.join(made["signed"], "*-win-arm64.zip"))
    with zipfile.ZipFile(archive[0]) as zipped:
        for program in PROGRAMS:
            data = zipped.read(f"{os.path.basename(archive[0])[:-4]}/bin/{program}.exe")
            if machine(data) != ARM64_MACHINE:
                return f"{program}.exe of {os.path.basename(archive[0])} is for the machine " \
                       f"{machine(data)}, not ARM64's 0xAA64"
            with open(os.path.join(check, f"{program}.exe"), "wb") as out:
                out.write(data)
    windows = os.path.join(tree, "tests", "windows")
    shutil.copy(os.path.join(windows, "wait_for_all.exe"), check)
    for kind in ("stand_ins", "look_alikes"):
        shutil.copytree(os.path.join(windows, kind), os.path.join(check, kind))
    msi = glob.glob(os.path.join(made["signed"], "*-win-arm64.msi"))
    shutil.copy(msi[0], os.path.join(check, "konsola.msi"))
    print(f"{', '.join(PROGRAMS)} of {os.path.basename(archive[0])}: ARM64 (0xAA64)")
    return None


def boot(wine, root, check):
    """Each prefix made by wineboot; the shell one with the stand-ins."""
    problems = []
    for prefix in PREFIXES:
        started = time.monotonic()
        done = wine(prefix, WINE, "wineboot", "-i")
        if done.returncode != 0:
            problems.append(f"wineboot in {prefix}: status {done.returncode}\n{done.stderr}")
        print(f"prefix {prefix}: {time.monotonic() - started:.0f} s")
    windows = root.at(PREFIXES["shell"]["WINEPREFIX"] + "/drive_c/windows")
    stand_ins = os.path.join(check, "stand_ins")
    shutil.copy(os.path.join(stand_ins, "explorer.exe"), windows)
    for name in ("taskmgr", "control", "cmd"):
        shutil.copy(os.path.join(stand_ins, f"{name}.exe"), os.path.join(windows, "system32"))
    return problems


def transcripts(wine, root, cmake, source):
    """Every transcript of each program, as the x64 Windows tree runs them."""
    problems = []
    waits = {"morvik": (), "pellan": (f"{CHECK}/wait_for_all.exe",)}
    prefixes = {"morvik": "plain", "pellan": "shell"}
    for program in PROGRAMS:
        cases = os.path.join(source, "tests", "transcripts", program)
        folder = root.at(f"/opt/runs/{program}")
        os.makedirs(folder)
        emulator = ";".join(wine.command(prefixes[program], WINE, *waits[program]))
        names = sorted(case[:-3] for case in os.listdir(cases) if case.endswith(".in"))
        for name in names:
            done = run([cmake, f"-DPROGRAM={CHECK}/{program}.exe",
                        "-DCASE=" + os.path.join(cases, name), "-DEMULATOR=" + emulator,
                        "-DWORK=" + root.at(f"/opt/transcripts/{program}"),
                        "-DWINDOWS_TEXT=ON", "-DIGNORE_FORM_FEEDS=ON",
                        "-P", os.path.join(source, "tests", "lib", "run_transcript.cmake")],
                       cwd=folder)
            if done.returncode != 0:
                problems.append(f"transcript {program}/{name}:\n{done.stdout}{done.stderr}")
        print(f"{program}.exe: {len(names)} transcripts run")
    return problems


def pellan_starts(wine, root, cmake, source):
    """pellan.exe starts the system's programs by their full paths."""
    work = root.at("/opt/pellan_starts")
    emulator = ";".join(wine.command("shell", WINE, f"{CHECK}/wait_for_all.exe"))
    # Each case's folder lies in the root, where the emulator enters it.
    script = os.path.join(source, "tests", "windows", "pellan_starts.cmake")
    done = run([cmake, f"-DPROGRAM={CHECK}/pellan.exe", f"-DEMULATOR={emulator}",
                f"-DLOOK_ALIKES={root.at(CHECK + '/look_alikes')}", f"-DWORK={work}",
                "-P", script])
    print(f"pellan.exe's starts: status {done.returncode}")
    return [] if done.returncode == 0 else [f"pellan's starts:\n{done.stdout}{done.stderr}"]


# Runs the rest of its arguments with their standard error through a file,
# less the line qemu writes of its own where a process of Wine's ends on a
# signal. Under qemu one of Wine's helpers now and then does, as the
# program's run ends with its standard output's reader gone; the program's
# own line and status are what is compared, and qemu's report is no output
# of the program's.
QEMU_REPORTS = """err=$(mktemp)
"$@" 2>"$err"
status=$?
grep -v '^qemu: uncaught target signal' "$err" >&2
rm -f "$err"
exit $status
"""


def faults(wine, root, source):
    """A failed write ends each program's run as its manual says."""
    problems = []
    for program, prefix, helpers in (("morvik", "plain", ()),
                                     ("pellan", "shell", (f"{CHECK}/wait_for_all.exe",))):
        folder = root.at(f"/opt/faults/{program}")
        command = wine.command(prefix, "/bin/sh", "-c", QEMU_REPORTS, "sh", WINE, *helpers)
        done = run([sys.executable, os.path.join(source, "tests", "windows", "fault_test.py"),
                    program, f"{CHECK}/{program}.exe", folder, *command])
        print(f"{program}.exe's failed writes: status {done.returncode}")
        if done.returncode != 0:
            problems.append(f"failed writes of {program}.exe:\n{done.stdout}{done.stderr}")
    return problems


def installer(wine, root):
    """msiexec installs the MSI into Program Files\\konsola with its Start
    menu entries, and removes it all."""
    problems = []
    # The plain prefix, last: nothing else is installed there.
    drive_c = root.at(PREFIXES["plain"]["WINEPREFIX"] + "/drive_c")
    install_dir = os.path.join(drive_c, "Program Files", "konsola")

    def menus():
        return {os.path.relpath(folder, drive_c): files_in(folder)
                for folder, _, _ in os.walk(drive_c)
                if folder.endswith(os.path.join("Start Menu", "Programs", "konsola"))}

    done = wine("plain", WINE, "msiexec", "/i", f"{CHECK}/konsola.msi", "/qn")
    wine("plain", WINESERVER, "-w")
    installed = sorted(files_in(install_dir)) if os.path.isdir(install_dir) else []
    print(f"msiexec /i: status {done.returncode}, Program Files\\konsola holds {installed}")
    if done.returncode != 0 or not {"morvik.exe", "pellan.exe"} <= set(installed):
        problems.append(f"msiexec /i: status {done.returncode}, Program Files\\konsola holds "
                        f"{installed}\n{done.stderr}")
    found = menus()
    if len(found) != 1:
        problems.append(f"not one Start menu folder konsola: {sorted(found)}")
    for folder, links in found.items():
        for program in PROGRAMS:
            data = links.get(f"{program}.lnk")
            target = shortcut(data)["target"] if isinstance(data, bytes) else None
            if target != f"C:\\Program Files\\konsola\\{program}.exe":
                problems.append(f"{folder}\\{program}.lnk starts {target}")
        print(f"{folder}: {sorted(links)}")
    done = wine("plain", WINE, "msiexec", "/x", f"{CHECK}/konsola.msi", "/qn")
    wine("plain", WINESERVER, "-w")
    left = os.path.exists(install_dir) and files_in(install_dir)
    print(f"msiexec /x: status {done.returncode}")
    if done.returncode != 0 or left or menus():
        problems.append(f"msiexec /x: status {done.returncode}, left {left or ''} "
                        f"{sorted(menus())}")
    return problems


def main():
    cmake, source, release_work, roots_dir, work = sys.argv[1:6]
    made = release_made(release_work)
    reason = skip_reason(made) or roots.enter_own_mount_namespace(work) or \
        roots.binfmt_handler(ARCH)
    if reason:
        print(f"skipped: {reason}")
        return 0
    started = time.monotonic()
    tarball, problem = roots.root_tarball(roots_dir, RELEASE, ARCH, machine_mirror(), PACKAGES,
                                         VARIANT, HOOKS)
    if problem:
        print(problem)
        return 1
    tree = os.path.join(made["trees"], "windows-arm64")
    problems = resource_problems(made, os.path.join(work, "resources"))
    with roots.Root(tarball, os.path.join(work, "root")) as root:
        wine = Wine(root)
        problem = prepare(root, made, tree)
        problems += [problem] if problem else boot(wine, root, root.at(CHECK))
        if not problems:
            problems += transcripts(wine, root, cmake, source)
            problems += pellan_starts(wine, root, cmake, source)
            problems += faults(wine, root, source)
            problems += installer(wine, root)
        for prefix in PREFIXES:
            wine(prefix, WINESERVER, "-k")
            wine(prefix, WINESERVER, "-w")
    return report.finish(problems, f"Windows ARM64 under arm64 Wine: "
                                   f"{'failed' if problems else 'passed'} in "
                                   f"{time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
