"""pellan starting real programs: stubs named like the programs it may start
stand alone on PATH, record who they are and how they were started, and then
linger (see stub_program.cpp). pellan's standard output and standard error are
read as one stream.

    live_pellan_test.py <pellan> <stub program>
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from live import Live
from processes import children, process
from screens import LAUNCHER as SCREEN

WINDOWS_NAMES = ("taskmgr", "control", "cmd", "explorer")


def signals(mask):
    """The signal numbers in a mask of /proc/<pid>/status."""
    bits = int(mask, 16)
    return [number for number in range(1, 65) if bits >> (number - 1) & 1]


# glibc keeps signals 32 and 33 for itself, and its posix_spawn leaves them
# ignored in the child, which no program's own signals can meet.
GLIBC_INTERNAL = [32, 33]


def cannot_start(name):
    return b"blad: nie mozna uruchomic: " + name.encode() + b"\n"


class Stubs:
    """A PATH of stubs called `names` and nothing else. `desktop` is the
    environment's DISPLAY and WAYLAND_DISPLAY; a name in `broken` is an
    executable file whose exec fails."""

    def __init__(self, names=WINDOWS_NAMES, seconds=10, desktop=None, broken=()):
        self.dir = tempfile.mkdtemp()
        self.log = os.path.join(self.dir, "log")
        open(self.log, "w").close()
        for name in names:
            os.symlink(STUB, os.path.join(self.dir, name))
        for name in broken:
            self.add(name, "#!/nonexistent/interpreter\n")
        self.env = dict(os.environ, PATH=self.dir, HOME=os.path.join(self.dir, "home"),
                        STUB_LOG=self.log, STUB_SECONDS=str(seconds))
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(desktop or {})

    def add(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as stub:
            stub.write(text)
        os.chmod(path, 0o755)

    def records(self):
        with open(self.log) as log:
            return [line.rstrip("\n").split("|") for line in log]

    def wait_for(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while len(self.records()) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        # The stubs may record in any order: sorted by process, as started.
        return sorted(self.records(), key=lambda record: int(record[1]))

    def started(self, count):
        """(name, arguments) of each program started, in order."""
        return [(record[0], record[8]) for record in self.wait_for(count)]

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for record in self.records():
            try:
                os.kill(int(record[1]), signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.dir)


def start(program, stubs):
    live = Live([program], env=stubs.env, stderr=subprocess.STDOUT)
    live.expect(SCREEN)
    return live


def starts_without_waiting_and_detached(program):
    with Stubs(seconds=30) as stubs:
        live = start(program, stubs)
        live.send("3\n")
        # Back at the menu while the program it started lingers on, and
        # nothing the program wrote reached the launcher's streams.
        live.expect(SCREEN, timeout=5)
        [[name, pid, session, stdin, stdout, stderr, ignored, blocked, arguments]] = stubs.wait_for(1)
        assert (name, arguments) == ("cmd", ""), (name, arguments)
        assert session != str(process(live.proc.pid).session), "the program runs in a session of its own"
        assert session == pid, "the program leads its own session"
        assert (stdin, stdout, stderr) == ("/dev/null",) * 3, (stdin, stdout, stderr)
        # The launcher ignores SIGCHLD; what it starts must not.
        assert [n for n in signals(ignored) if n not in GLIBC_INTERNAL] == [], ignored
        assert signals(blocked) == [], blocked
        live.expect_silence()
        os.kill(live.proc.pid, signal.SIGINT)
        live.proc.wait(10)
        os.kill(int(pid), 0)  # the launcher's interrupt did not reach it


def starts_the_program_of_each_choice(program):
    cases = [
        ("0\n5\n-1\n", 3, ["taskmgr", "taskmgr", "taskmgr"]),
        ("3 4\n", 2, ["cmd", "explorer"]),
        ("2\n2\n", 2, ["control", "control"]),
        ("1\n", 1, ["taskmgr"]),
    ]
    for typed, screens, names in cases:
        with Stubs() as stubs:
            live = start(program, stubs)
            live.send(typed)
            live.expect(SCREEN * screens)
            started = stubs.started(len(names))
            assert started == [(name, "") for name in names], (typed, started)
            live.expect_silence()
            assert live.close() == 0


X11 = {"DISPLAY": ":7"}
WAYLAND = {"WAYLAND_DISPLAY": "wayland-0"}


def starts_the_desktops_counterparts_in_order(program):
    monitors = ["gnome-system-monitor", "plasma-systemmonitor", "ksysguard",
                "xfce4-taskmanager", "mate-system-monitor", "lxtask"]
    settings = ["gnome-control-center", "systemsettings", "xfce4-settings-manager",
                "mate-control-center", "cinnamon-settings"]
    terminals = ["x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                 "mate-terminal", "lxterminal", "xterm"]
    files = ["xdg-open", "nautilus", "dolphin", "thunar", "pcmanfm", "nemo", "caja"]
    every = monitors + settings + terminals + files + ["htop", "top"]
    home = "{home}"
    htop, top = "-e {dir}/htop", "-e {dir}/top"
    #  desktop  choice  stubs on PATH                 expected start, or None
    cases = [
        # The Windows name comes first, on a desktop too.
        (X11, "1", every + ["taskmgr"], ("taskmgr", "")),
        (X11, "4", every + ["explorer"], ("explorer", "")),
        # Each list in its order, from each entry on.
        *[(X11, "1", monitors[i:] + terminals + ["htop"], (monitors[i], ""))
          for i in range(len(monitors))],
        *[(WAYLAND, "2", settings[i:], (settings[i], "")) for i in range(len(settings))],
        *[(X11, "3", terminals[i:], (terminals[i], "")) for i in range(len(terminals))],
        *[(X11, "4", files[i:], (files[i], home)) for i in range(len(files))],
        # No monitor: a terminal runs htop, or top without htop, each in the
        # way the terminal takes a command.
        (X11, "1", terminals + ["htop", "top"], ("x-terminal-emulator", htop)),
        (X11, "1", terminals[1:] + ["top"], ("gnome-terminal", "-- {dir}/top")),
        (WAYLAND, "1", ["xterm", "htop"], ("xterm", htop)),
        (X11, "1", ["konsole", "top"], ("konsole", top)),
        # A terminal with nothing to run, or a monitor without a terminal.
        (X11, "1", ["xterm"], None),
        (X11, "1", ["htop", "top"], None),
        # A DISPLAY or WAYLAND_DISPLAY that is empty is no desktop.
        ({"DISPLAY": "", "WAYLAND_DISPLAY": ""}, "3", every, None),
        # Nothing graphical outside a graphical session.
        *[({}, choice, every, None) for choice in "1234"],
    ]
    for desktop, choice, names, expected in cases:
        with Stubs(names, desktop=desktop) as stubs:
            live = start(program, stubs)
            live.send(choice + "\n")
            if expected is None:
                name = WINDOWS_NAMES[int(choice) - 1]
                live.expect(SCREEN + cannot_start(name))
                live.expect_silence(0.1)
                assert stubs.records() == [], (desktop, choice, stubs.records())
            else:
                live.expect(SCREEN)
                fields = {"dir": stubs.dir, "home": stubs.env["HOME"]}
                want = (expected[0], expected[1].format(**fields))
                got = stubs.started(1)
                assert got == [want], (desktop, choice, names, got)
            assert live.close() == 0


def skips_what_cannot_be_started(program):
    # On PATH but not executable, or executable but its exec fails: the next
    # candidate is started.
    with Stubs(["lxtask"], desktop=X11, broken=["taskmgr", "gnome-system-monitor"]) as stubs:
        os.chmod(os.path.join(stubs.dir, "gnome-system-monitor"), 0o644)
        live = start(program, stubs)
        live.send("1\n")
        live.expect(SCREEN)
        assert stubs.started(1) == [("lxtask", "")], stubs.records()
        assert live.close() == 0


def tells_which_program_could_not_be_started(program):
    # Each notice stands under the screen after the failed start, before
    # that screen's read: typed ahead, after each screen in turn.
    with Stubs([]) as stubs:
        live = start(program, stubs)
        live.send("2\n")
        live.expect(SCREEN + cannot_start("control"))
        live.expect_silence()
        live.send("1 4\n")
        live.expect(SCREEN + cannot_start("taskmgr") + SCREEN + cannot_start("explorer"))
        live.expect_silence()
        # The input ends right after the start: the notice is still written.
        live.send("3")
        assert live.close() == 0
        live.expect(SCREEN + cannot_start("cmd"))


def bad_token_starts_nothing(program):
    with Stubs() as stubs:
        live = start(program, stubs)
        live.send("x\n99999999999\n")
        live.expect(b"blad: to nie jest liczba calkowita, wpisz ponownie\n"
                    b"blad: liczba spoza zakresu od -2147483648 do 2147483647, wpisz ponownie\n")
        live.expect_silence(0.3)
        assert stubs.records() == [], stubs.records()
        live.send("4\n")
        live.expect(SCREEN)
        assert stubs.started(1) == [("explorer", "")]
        assert live.close() == 0


def leaves_no_zombie(program):
    with Stubs(seconds=0) as stubs:
        live = start(program, stubs)
        live.send("1\n")
        live.expect(SCREEN)
        pid = stubs.wait_for(1)[0][1]
        deadline = time.monotonic() + 10
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.02)
        assert [child for child in children(live.proc.pid) if child.state == "Z"] == [], "a finished program is reaped"
        assert not os.path.exists(f"/proc/{pid}")
        assert live.close() == 0


if __name__ == "__main__":
    STUB = os.path.abspath(sys.argv[2])
    for case in (starts_without_waiting_and_detached, starts_the_program_of_each_choice,
                 starts_the_desktops_counterparts_in_order, skips_what_cannot_be_started,
                 tells_which_program_could_not_be_started, bad_token_starts_nothing,
                 leaves_no_zombie):
        case(sys.argv[1])
        print(f"{case.__name__}: as expected")
    print("launcher starts as expected")
