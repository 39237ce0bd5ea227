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

from live import Live
from processes import descendants
from screens import LAUNCHER as SCREEN
from xserver import Xvfb, terminal_opens_a_window, wait_until

NEEDED = ("Xvfb", "xdotool", "xterm", "htop")


def opens_terminal_windows(program, x):
    started = []
    live = Live([program], env=x.environment(), stderr=subprocess.STDOUT)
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
        # Started as pellan starts it.
        why_not = terminal_opens_a_window(x, ["x-terminal-emulator"])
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
