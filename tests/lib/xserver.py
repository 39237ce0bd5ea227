"""A real X server for the desktop tests: Xvfb on a display of its own, its
visible windows as xdotool finds them, and the check that a terminal can show
a window there at all, without which such a test is skipped rather than
failed."""

import os
import signal
import subprocess
import tempfile
import time

from processes import processes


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
        # -noreset: with no window manager every xdotool call is the last
        # client, and a server that resets as it leaves refuses whoever
        # connects meanwhile ("Can't open display"), a terminal just started
        # by the program under test too.
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                      "-noreset", "-screen", "0", "1024x768x24"],
                                     pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write)
        with os.fdopen(read) as displayfd:
            number = displayfd.readline().strip()
        assert number, "Xvfb named no display"
        self.display = ":" + number

    def environment(self, **more):
        """This environment on this display, with no Wayland one to prefer."""
        env = dict(os.environ, DISPLAY=self.display, **more)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.environment(),
                              capture_output=True, text=True, errors="replace")

    def windows(self):
        """Each visible window's id and the process that owns it."""
        search = self.xdotool("search", "--onlyvisible", "--name", "")
        found = search.stdout.split()
        self.last_search = (found, search.stderr.strip())
        owners = {}
        for window in found:
            pid = self.xdotool("getwindowpid", window).stdout.strip()
            if pid:
                owners[window] = int(pid)
        return owners

    def clients(self):
        """The processes whose environment names this display, but xdotool's."""
        mine = f"DISPLAY={self.display}".encode()
        found = []
        for candidate in processes():
            try:
                with open(f"/proc/{candidate.pid}/environ", "rb") as environ:
                    if mine in environ.read().split(b"\0") and candidate.name != "xdotool":
                        found.append(candidate)
            except OSError:  # gone, or another user's
                pass
        return found

    def report(self):
        """What the X server and the last search said, and what runs on the
        display, for a failure."""
        found, errors = self.last_search
        running = "; ".join(f"{p.pid} {p.name} ({p.state}, parent {p.parent})"
                            for p in self.clients())
        return (f"Xvfb said: {said(self.log)}\n"
                f"xdotool search found windows {found} and said: {errors or 'nothing'}\n"
                f"running with DISPLAY={self.display}: {running or 'nothing'}")

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()


def terminal_opens_a_window(x, command, env=None):
    """None when the terminal `command`, started straight from here, shows a
    window; else why not."""
    before = x.windows()
    with tempfile.TemporaryFile() as log:
        terminal = subprocess.Popen(command, env=env or x.environment(),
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
