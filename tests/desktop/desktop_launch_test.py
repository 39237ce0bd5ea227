"""Each installed desktop entry started as a desktop starts it, nothing
stubbed: `cmake --install` into a prefix of its own, put on PATH and
XDG_DATA_DIRS, and `gio launch` on the installed entry under Xvfb. A new
terminal window must come up, its process must run the program from the
prefix, and the program's standard input must be that terminal's pty. The
window's processes are ended afterwards, by pid.

For an entry with Terminal=true, Debian 12's GLib (2.74) runs the first of
TERMINALS below found on PATH, with the program after "--" for
gnome-terminal, "-x" for mate-terminal and xfce4-terminal and "-e" for the
rest, and xterm by name when it finds none of them; it does not ask
x-terminal-emulator. So PATH holds the prefix's bin and a folder with xterm
alone, and the test checks that no other of them is found there.

When xterm, started straight from here, opens no window, the machine cannot
show one, and the test is skipped with what xterm and the X server said.

    desktop_launch_test.py <cmake> <build dir> <source dir> <work dir>
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import changelog
from processes import descendants, process
from xserver import Xvfb, said, terminal_opens_a_window, wait_until

TERMINALS = ("gnome-terminal", "mate-terminal", "xfce4-terminal", "kgx", "tilix", "konsole",
             "nxterm", "color-xterm", "rxvt", "dtterm", "xterm")
PROGRAMS = ("morvik", "pellan")
PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """gio ends once it has started the terminal: the terminal is then ours,
    to wait for, rather than the init process's."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def ended(pid):
    """True once `pid` is gone; waits for it when it was left to this process."""
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:  # another's child, or already waited for
        pass
    return process(pid) is None


def pty_index(pid):
    """The pty numbers of the terminal masters that `pid` holds open."""
    found = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        if os.readlink(f"/proc/{pid}/fd/{fd}") == "/dev/ptmx":
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                for line in info:
                    if line.startswith("tty-index:"):
                        found.add(int(line.split()[1]))
    return found


def launch(x, entry, program, prefix, env):
    before = x.windows()
    # Into a file: the terminal inherits gio's output and keeps it open, so a
    # pipe would not end while it runs; what the terminal writes there later,
    # such as xterm's notes on missing fonts, is no failure, but is told
    # when no window comes.
    log = tempfile.TemporaryFile()
    launched = subprocess.run([shutil.which("gio"), "launch", entry], env=env,
                              stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    assert launched.returncode == 0, (
        f"gio launch {entry}: status {launched.returncode}, said {said(log)}")

    def running():
        for window, pid in x.windows().items():
            if window not in before:
                for child in descendants(pid):
                    if child.name == program:
                        return window, pid, child.pid
        return None
    try:
        window, terminal, started = wait_until(f"window running {program}", running)
    except AssertionError as error:
        raise AssertionError(f"{error}\ngio and the terminal said: {said(log)}\n"
                             f"{x.report()}") from None
    finally:
        log.close()
    try:
        name = x.xdotool("getwindowname", window).stdout.strip()
        classes = [kind for kind, pattern in (("class", "^XTerm$"), ("classname", "^xterm$"))
                   if window in x.xdotool("search", f"--{kind}", pattern).stdout.split()]
        stdin = os.readlink(f"/proc/{started}/fd/0")
        # GLib starts the terminal through "sh -c 'export
        # GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec \"$@\"'": the pid is the terminal's own.
        with open(f"/proc/{terminal}/environ", "rb") as environ:
            launched_by = [item.decode() for item in environ.read().split(b"\0")
                           if item.startswith(b"GIO_LAUNCHED_DESKTOP_FILE_PID=")]
        print(f"gio launch {os.path.basename(entry)}: window {window} {name!r} of class XTerm "
              f"(WM_CLASS matched: {', '.join(classes) or 'none'}), owned by {terminal} "
              f"{process(terminal).name} ({os.readlink(f'/proc/{terminal}/exe')}), running "
              f"{started} {program} ({os.readlink(f'/proc/{started}/exe')}), child of "
              f"{process(started).parent}, stdin {stdin}, terminal's ptys {pty_index(terminal)}, "
              f"terminal's {', '.join(launched_by) or 'no GIO_LAUNCHED_DESKTOP_FILE_PID'}")
        assert classes == ["class", "classname"], f"window {window} is not xterm's: {classes}"
        assert process(terminal).name == "xterm", process(terminal)
        assert process(started).parent == terminal, process(started)
        assert os.readlink(f"/proc/{started}/exe") == os.path.join(prefix, "bin", program)
        assert stdin.startswith("/dev/pts/"), f"{program}'s standard input is {stdin}"
        assert pty_index(terminal) == {int(stdin.removeprefix("/dev/pts/"))}, (
            f"{program} reads {stdin}, the terminal holds ptys {pty_index(terminal)}")
        assert launched_by == [f"GIO_LAUNCHED_DESKTOP_FILE_PID={terminal}"], launched_by
    finally:
        for pid in (started, terminal):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        wait_until(f"end of {program} and its terminal",
                   lambda: all([ended(started), ended(terminal)]))
        wait_until(f"window {window} to close", lambda: window not in x.windows())


def main():
    cmake, build, source, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "prefix")
    installed = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                               capture_output=True, text=True)
    assert installed.returncode == 0, f"cmake --install: {installed.stdout}{installed.stderr}"
    terminals = os.path.join(work, "terminal")
    os.makedirs(terminals)
    os.symlink(shutil.which("xterm"), os.path.join(terminals, "xterm"))
    path = os.pathsep.join([os.path.join(prefix, "bin"), terminals])
    for name in TERMINALS[:-1]:
        assert shutil.which(name, path=path) is None, f"{name} is on the test's PATH"
    # No session bus: GLib starts the entry itself, as without DBusActivatable
    # it would anyway, and starts no bus of its own on the X display.
    env_more = {"PATH": path, "XDG_DATA_DIRS": os.path.join(prefix, "share"),
                "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus")}
    adopt_orphans()
    x = Xvfb()
    try:
        env = x.environment(**env_more)
        why_not = terminal_opens_a_window(x, [os.path.join(terminals, "xterm")], env)
        if why_not:
            print("skipped: xterm opens no window on Xvfb here, even without gio: " + why_not)
            return 0
        applications = os.path.join(prefix, "share/applications")
        identifiers = {f"{changelog.id_prefix(source)}.{program}": program for program in PROGRAMS}
        assert sorted(os.listdir(applications)) == sorted(i + ".desktop" for i in identifiers), (
            os.listdir(applications))
        for identifier, program in identifiers.items():
            launch(x, os.path.join(applications, identifier + ".desktop"), program, prefix, env)
    finally:
        x.close()
    print("each entry opened a terminal window running its program")
    return 0


if __name__ == "__main__":
    sys.exit(main())
