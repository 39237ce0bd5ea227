"""pellan on a real X desktop, nothing stubbed: under Xvfb, with xterm and
htop installed, choice 3 opens a terminal window and choice 1 a terminal
window that runs htop, both seen on the X server with xdotool. The windows'
processes are ended afterwards.

The terminal is first started straight from here. When even that opens no
window, the machine cannot show one, pellan is not to blame, and the test is
skipped with what the terminal and the X server said.

    desktop_pellan_test.py <pellan>
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from live import Live
from processes import descendants
from screens import LAUNCHER as SCREEN

NEEDED = ("Xvfb", "xdotool", "xterm", "htop")


def wait_until(what, probe, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError(f"no {what} within {timeout} seconds")


def said(log):
    log.seek(0)
    return log.read().decode(errors="replace").strip() or "nothing"


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.log = tempfile.TemporaryFile()
        self.last_search = ([], "")
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                      "-screen", "0", "1024x768x24"], pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write)
        with os.fdopen(read) as displayfd:
            number = displayfd.readline().strip()
        assert number, "Xvfb named no display"
        self.display = ":" + number

    def windows(self):
        """Each visible window's id and the process that owns it."""
        env = dict(os.environ, DISPLAY=self.display)
        search = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                                env=env, capture_output=True)
        found = search.stdout.decode().split()
        self.last_search = (found, search.stderr.decode(errors="replace").strip())
        owners = {}
        for window in found:
            pid = subprocess.run(["xdotool", "getwindowpid", window], env=env,
                                 capture_output=True, text=True).stdout.strip()
            if pid:
                owners[window] = int(pid)
        return owners

    def report(self):
        """What the X server and the last search said, for a failure."""
        found, errors = self.last_search
        return (f"Xvfb said: {said(self.log)}\n"
                f"xdotool search found windows {found} and said: {errors or 'nothing'}")

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()


def terminal_opens_a_window(x):
    """None when the terminal, started straight from here as pellan starts
    it, shows a window; else why not."""
    env = dict(os.environ, DISPLAY=x.display)
    env.pop("WAYLAND_DISPLAY", None)
    before = x.windows()
    with tempfile.TemporaryFile() as log:
        terminal = subprocess.Popen(["x-terminal-emulator"], env=env,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        try:
            # A terminal that has ended will show no window.
            wait_until("window", lambda: set(x.windows()) - set(before)
                       or terminal.poll() is not None)
            why_not = None if terminal.poll() is None else "the terminal ended"
        except AssertionError as timeout:
            why_not = str(timeout)
        finally:
            if terminal.poll() is None:
                os.killpg(terminal.pid, signal.SIGKILL)
                terminal.wait()
        if why_not:
            why_not += f"; its status {terminal.returncode}, it said: {said(log)}\n{x.report()}"
        return why_not


def opens_terminal_windows(program, x):
    env = dict(os.environ, DISPLAY=x.display)
    env.pop("WAYLAND_DISPLAY", None)
    started = []
    live = Live([program], env=env, stderr=subprocess.STDOUT)
    try:
        live.expect(SCREEN)
        for choice, runs_htop in (("3", False), ("1", True)):
            before = x.windows()
            live.send(choice + "\n")
            live.expect(SCREEN)  # started, and no notice
            try:
                new = wait_until(f"window for choice {choice}",
                                 lambda: {w: p for w, p in x.windows().items() if w not in before})
            except AssertionError as error:
                raise AssertionError(f"{error}\n{x.report()}") from None
            [(window, pid)] = new.items()
            started.append(pid)
            if runs_htop:
                wait_until("htop in the terminal",
                           lambda: any(child.name == "htop" for child in descendants(pid)))
            else:
                assert all(child.name != "htop" for child in descendants(pid)), descendants(pid)
        assert live.close() == 0
    finally:
        for pid in started:
            os.kill(pid, signal.SIGTERM)


def main():
    missing = [name for name in NEEDED if shutil.which(name) is None]
    if missing:
        print("skipped: the desktop test needs " + ", ".join(missing)
              + " (Debian packages xvfb, xdotool, xterm and htop)")
        return 0
    for name in ("taskmgr", "control", "cmd", "explorer"):
        assert shutil.which(name) is None, f"a program called {name} is on PATH"
    x = Xvfb()
    try:
        why_not = terminal_opens_a_window(x)
        if why_not:
            print("skipped: the terminal opens no window on Xvfb here, even without pellan: "
                  + why_not)
            return 0
        opens_terminal_windows(sys.argv[1], x)
    finally:
        x.close()
    print("desktop windows as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
