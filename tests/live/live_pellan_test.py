"""pellan starting real programs: stubs named like the programs it may start
stand alone on PATH, record who they are and how they were started, and then
linger (see stub_program.cpp). pellan's standard output and standard error are
read as one stream.

    live_pellan_test.py <pellan> <stub program> <counterparts_table> [--as-root]

With --as-root it runs the cases that need root instead: pellan without PATH,
in a mount namespace where the stubs stand over the system's default path, and
under a uid that has no password entry.
"""

import ctypes
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import mount_namespace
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
    executable file whose exec fails; `stub` is the stub program, if not
    the one given to the test."""

    def __init__(self, names=WINDOWS_NAMES, seconds=10, desktop=None, broken=(), stub=None,
                 within=None):
        self.stub = stub or STUB
        self.dir = tempfile.mkdtemp(dir=within)
        self.log = os.path.join(self.dir, "log")
        open(self.log, "w").close()
        for name in names:
            os.symlink(self.stub, os.path.join(self.dir, name))
        for name in broken:
            self.add(name, "#!/nonexistent/interpreter\n")
        self.env = dict(os.environ, PATH=self.dir, HOME=os.path.join(self.dir, "home"),
                        STUB_LOG=self.log, STUB_SECONDS=str(seconds))
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(desktop or {})

    def folder(self, name, names):
        """A folder `name` beside the stubs, holding stubs called `names`."""
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        for program in names:
            os.symlink(self.stub, os.path.join(path, program))
        return path

    def open_to_everyone(self):
        """For a pellan that runs as another user: its stubs must be found
        and record what they are."""
        for folder, _, _ in os.walk(self.dir):
            os.chmod(folder, 0o755)
        os.chmod(self.log, 0o666)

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


def start(program, stubs, before=(), after=(), **popen):
    """pellan with the stubs' environment, run by the command `before` (as
    setpriv runs it) and given the arguments `after`."""
    live = Live([*before, program, *after], env=stubs.env, stderr=subprocess.STDOUT, **popen)
    live.expect(SCREEN)
    return live


def choose(live, stubs, choice, expected, case):
    """Sends `choice`. `expected` is the program it starts, (name, arguments)
    with {dir} in the arguments for the stubs' folder and {home} for their
    HOME; or None: nothing is started, and the notice follows the next
    screen. `case` names the case in a failure."""
    live.send(choice + "\n")
    if expected is None:
        live.expect(SCREEN + cannot_start(WINDOWS_NAMES[int(choice) - 1]))
        live.expect_silence(0.1)
        assert stubs.records() == [], (case, stubs.records())
    else:
        live.expect(SCREEN)
        want = (expected[0], expected[1].format(dir=stubs.dir, home=stubs.env.get("HOME")))
        got = stubs.started(1)
        assert got == [want], (case, got)
    assert live.close() == 0, case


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
            choose(start(program, stubs), stubs, choice, expected, (desktop, choice, names))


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


def skips_what_is_not_an_executable_file(program):
    # A folder of the program's name, however executable, is not the
    # program: neither the Windows name nor a console monitor is found in it.
    with Stubs(["xterm", "htop"], desktop=X11) as stubs:
        first = stubs.folder("first", [])
        for name in ("taskmgr", "htop"):
            os.mkdir(os.path.join(first, name), 0o755)
        stubs.env["PATH"] = f"{first}:{stubs.dir}"
        choose(start(program, stubs), stubs, "1", ("xterm", "-e {dir}/htop"), "a folder")


def ignores_its_arguments(program):
    with Stubs() as stubs:
        live = start(program, stubs, after=["--help", "-v", "4"])
        live.send("3\n")
        live.expect(SCREEN)
        assert stubs.started(1) == [("cmd", "")], stubs.records()
        live.expect_silence()
        assert live.close() == 0


def interrupting_or_closing_leaves_the_program_running(program):
    # Ctrl+C signals the terminal's whole foreground process group, and a
    # terminal that closes hangs it up: here the signals go to the process
    # group of pellan's own session, the program it started not among them.
    for sent in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
        with Stubs(seconds=30) as stubs:
            live = start(program, stubs, start_new_session=True)
            live.send("3\n")
            live.expect(SCREEN)
            [[_, pid, *_]] = stubs.wait_for(1)
            os.killpg(live.proc.pid, sent)
            live.proc.wait(10)
            os.kill(int(pid), 0)  # still there
            assert process(pid).state != "Z", sent


def the_manuals_example_of_failed_starts(program):
    # printf '2\n3\n' | env -u DISPLAY -u WAYLAND_DISPLAY pellan, with every
    # desktop program installed but nothing of the four names: the notices
    # on standard error, and on standard output what a run whose starts
    # succeed writes.
    desktops = [name for programs in TABLE.values() for name in programs]
    runs = []
    for names in (desktops, WINDOWS_NAMES):
        with Stubs(names, seconds=0) as stubs:
            runs.append(subprocess.run([program], input=b"2\n3\n", capture_output=True,
                                       env=stubs.env, timeout=10))
            if names is desktops:
                assert stubs.records() == [], stubs.records()
    failed, succeeded = runs
    expected = cannot_start("control") + cannot_start("cmd")
    assert (failed.returncode, failed.stderr) == (0, expected), failed
    assert (succeeded.returncode, succeeded.stderr) == (0, b""), succeeded
    assert failed.stdout == succeeded.stdout == SCREEN * 3, failed.stdout


def a_graphical_session_is_a_display_set_and_not_empty(program):
    for display in (None, "", ":7"):
        for wayland in (None, "", "wayland-0"):
            desktop = {variable: value for variable, value in
                       (("DISPLAY", display), ("WAYLAND_DISPLAY", wayland)) if value is not None}
            expected = ("x-terminal-emulator", "") if display or wayland else None
            with Stubs(TABLE["cmd"], desktop=desktop) as stubs:
                choose(start(program, stubs), stubs, "3", expected, desktop)


def starts_nothing_of_the_other_choices(program):
    # For each choice everything is installed but the choice's own programs:
    # the other choices' programs, their Windows names and, but for choice 3,
    # whose programs they are, the terminals. None of them stands in.
    for name, own in TABLE.items():
        others = [each for other, programs in TABLE.items() if other != name
                  for each in [other, *programs]]
        assert not set(own) & set(others), (name, own, others)
        with Stubs(others, desktop=X11) as stubs:
            choice = str(WINDOWS_NAMES.index(name) + 1)
            choose(start(program, stubs), stubs, choice, None, f"without the programs of {name}")


def an_empty_path_entry_is_the_working_folder(program):
    #  PATH                 choice  expected start, with the working folder holding the stubs
    cases = [
        ("", "1", ("xterm", "-e ./htop")),
        ("", "3", ("cmd", "")),
        (":{empty}", "1", ("xterm", "-e ./htop")),
        ("{empty}:", "1", ("xterm", "-e ./htop")),
        ("{empty}::{empty}", "1", ("xterm", "-e ./htop")),
        # In its place among the others.
        ("{dir}:", "1", ("xterm", "-e {dir}/htop")),
        (":{dir}", "1", ("xterm", "-e ./htop")),
        # No empty entry, no working folder.
        ("{empty}", "1", None),
        ("{empty}", "3", None),
    ]
    names = ["xterm", "htop", "cmd"]
    for path, choice, expected in cases:
        with Stubs(names, desktop=X11) as stubs:
            here = stubs.folder("here", names)
            fields = {"dir": stubs.dir, "empty": stubs.folder("empty", [])}
            stubs.env["PATH"] = path.format(**fields)
            live = start(program, stubs, cwd=here)
            choose(live, stubs, choice, expected, f"PATH={path!r}")


def account_home():
    """The home folder of this process's account, None without one."""
    try:
        return pwd.getpwuid(os.getuid()).pw_dir or None
    except KeyError:
        return None


def without_home_the_accounts_home_folder(program):
    home = account_home()
    for case in ("HOME unset", "HOME empty"):
        with Stubs(TABLE["explorer"], desktop=X11) as stubs:
            del stubs.env["HOME"]
            if case == "HOME empty":
                stubs.env["HOME"] = ""
            expected = ("xdg-open", home) if home else None
            choose(start(program, stubs), stubs, "4", expected, (case, home))


# The cases below need root: a mount namespace of the test's own, and a user
# that has no entry in the password database.

MS_BIND = 4096


def what_root_cannot_do():
    """Why the cases below cannot run here, or None. A container may give
    root no mount namespace (it may lack CAP_SYS_ADMIN), or no other uid (a
    user namespace maps only some): each is tried first, in a child, and
    reported instead of failing inside the cases."""
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read)
        # The child's own mount namespace, made as the cases make theirs.
        try:
            mount_namespace.enter()
        except OSError as error:
            os.write(write, str(error).encode())
        os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as pipe:
        failed = pipe.read().decode()
    os.waitpid(child, 0)
    if failed:
        return f"no mount namespace of its own that it can make private ({failed})"
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return "setpriv (Debian package util-linux), to run pellan as another uid"
    uid = bare_uid()
    ran = subprocess.run([setpriv, f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--",
                          "true"], capture_output=True, text=True)
    if ran.returncode != 0:
        return f"no other uid ({uid}): setpriv said {ran.stderr.strip()!r}"
    return None


def binding_over(folder, targets):
    """A preexec_fn: the child gets a mount namespace of its own in which
    `folder` stands over each of `targets`."""
    libc = ctypes.CDLL(None, use_errno=True)

    def call(name, *arguments):
        if getattr(libc, name)(*arguments) != 0:
            raise OSError(ctypes.get_errno(), f"{name}{arguments}")

    def bind():
        mount_namespace.enter()
        for target in targets:
            call("mount", folder.encode(), target.encode(), None, MS_BIND, None)
    return bind


def without_path_the_systems_default_path(program):
    # The stubs stand over the folders of the default path, and the working
    # folder holds stubs of the same names, which must not be taken for them.
    default = os.confstr("CS_PATH")
    first = default.split(":")[0]
    targets = sorted({os.path.realpath(folder) for folder in default.split(":") if folder})
    terminals, files = TABLE["cmd"], TABLE["explorer"]
    #  desktop choice  on the default path      in the working folder  expected start
    cases = [
        (X11, "1", ["xterm", "htop"], ["xterm", "htop"], ("xterm", f"-e {first}/htop")),
        (X11, "3", terminals, [], ("x-terminal-emulator", "")),
        (X11, "4", files, [], ("xdg-open", "{home}")),
        ({}, "3", ["cmd"], ["cmd"], ("cmd", "")),
        ({}, "2", [], ["control"], None),
        (X11, "3", [], terminals, None),
    ]
    for desktop, choice, on_default, here, expected in cases:
        with Stubs([], desktop=desktop) as stubs:
            del stubs.env["PATH"]
            bind = binding_over(stubs.folder("default", on_default), targets)
            live = start(program, stubs, cwd=stubs.folder("here", here), preexec_fn=bind)
            choose(live, stubs, choice, expected, (default, desktop, choice, on_default, here))


def bare_uid():
    """A user and group number that the password database does not know."""
    for uid in range(64000, 65000):
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    raise AssertionError("every uid from 64000 to 64999 has a password entry")


def open_to_everyone_up_to_root(folder):
    """Whether every folder from / down to `folder` lets others through."""
    path = os.path.realpath(folder)
    while True:
        if not os.stat(path).st_mode & 0o001:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


def without_any_home_folder_nothing_is_given(program):
    # As in a container under a bare uid: no HOME and no password entry.
    uid = bare_uid()
    setpriv = [shutil.which("setpriv"), f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--"]
    files, terminals = TABLE["explorer"], TABLE["cmd"]
    #  HOME          stubs on PATH          choice  expected start
    cases = [
        (None, files, "4", None),
        ("", files, "4", None),
        # HOME alone is enough, and the other choices need none.
        ("{dir}/home", files, "4", ("xdg-open", "{home}")),
        (None, files + ["explorer"], "4", ("explorer", "")),
        (None, terminals, "3", ("x-terminal-emulator", "")),
    ]
    # The build tree may lie where that uid cannot reach: it runs copies,
    # beside the stubs, where it can (a TMPDIR of root's own may be closed
    # to it, as libpam-tmpdir's is).
    reachable = [folder for folder in (tempfile.gettempdir(), "/tmp")
                 if open_to_everyone_up_to_root(folder)]
    assert reachable, f"no folder for the copies that uid {uid} can reach"
    with tempfile.TemporaryDirectory(dir=reachable[0]) as copies:
        os.chmod(copies, 0o755)
        program, stub = shutil.copy(program, copies), shutil.copy(STUB, copies)
        for home, names, choice, expected in cases:
            with Stubs(names, desktop=X11, stub=stub, within=copies) as stubs:
                stubs.open_to_everyone()
                del stubs.env["HOME"]
                if home is not None:
                    stubs.env["HOME"] = home.format(dir=stubs.dir)
                live = start(program, stubs, before=setpriv)
                assert os.stat(f"/proc/{live.proc.pid}").st_uid == uid, "pellan runs as the uid"
                choose(live, stubs, choice, expected, (home, names, choice))


if __name__ == "__main__":
    pellan, STUB, table = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    # What the code tries for each choice: the Windows name, then its own
    # programs (see counterparts_table.cpp).
    lines = subprocess.run([table], capture_output=True, text=True, check=True).stdout
    TABLE = {line.split()[0]: line.split()[1:] for line in lines.splitlines()}
    if sys.argv[4:] == ["--as-root"]:
        if os.geteuid() != 0:
            print("skipped: these cases need root, for a mount namespace and another user")
            sys.exit(0)
        missing = what_root_cannot_do()
        if missing:
            print(f"skipped: these cases need, as root, {missing}")
            sys.exit(0)
        cases = (without_path_the_systems_default_path, without_any_home_folder_nothing_is_given)
    else:
        cases = (starts_without_waiting_and_detached, starts_the_program_of_each_choice,
                 starts_the_desktops_counterparts_in_order, skips_what_cannot_be_started,
                 skips_what_is_not_an_executable_file, tells_which_program_could_not_be_started,
                 bad_token_starts_nothing, leaves_no_zombie, ignores_its_arguments,
                 interrupting_or_closing_leaves_the_program_running,
                 the_manuals_example_of_failed_starts,
                 a_graphical_session_is_a_display_set_and_not_empty,
                 starts_nothing_of_the_other_choices, an_empty_path_entry_is_the_working_folder,
                 without_home_the_accounts_home_folder)
    for case in cases:
        case(pellan)
        print(f"{case.__name__}: as expected")
    print("launcher starts as expected")
