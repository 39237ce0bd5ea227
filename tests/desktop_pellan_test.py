"""pellan on a real X desktop, nothing stubbed: under Xvfb, with xterm and
htop installed, choice 3 opens a terminal window and choice 1 a terminal
window that runs htop, both seen on the X server with xdotool. The windows'
processes are ended afterwards.

    desktop_pellan_test.py <pellan>
"""

import os
import shutil
import signal
import subprocess
import sys
import time

from live import Live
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


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                      "-screen", "0", "1024x768x24"], pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as displayfd:
            number = displayfd.readline().strip()
        assert number, "Xvfb named no display"
        self.display = ":" + number

    def windows(self):
        """Each visible window's id and the process that owns it."""
        env = dict(os.environ, DISPLAY=self.display)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                               env=env, capture_output=True, text=True).stdout.split()
        owners = {}
        for window in found:
            pid = subprocess.run(["xdotool", "getwindowpid", window], env=env,
                                 capture_output=True, text=True).stdout.strip()
            if pid:
                owners[window] = int(pid)
        return owners

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    name = comm.read().strip()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append((int(entry), name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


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
            new = wait_until(f"window for choice {choice}",
                             lambda: {w: p for w, p in x.windows().items() if w not in before})
            [(window, pid)] = new.items()
            started.append(pid)
            if runs_htop:
                wait_until("htop in the terminal",
                           lambda: any(name == "htop" for _, name in descendants(pid)))
            else:
                assert all(name != "htop" for _, name in descendants(pid)), descendants(pid)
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
        opens_terminal_windows(sys.argv[1], x)
    finally:
        x.close()
    print("desktop windows as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
