"""Runs a program in a real terminal emulator, tmux, and reads its screen as
the user sees it: keys go in through send-keys, the screen comes back from
capture-pane.

The expected screen is kept as everything written and echoed since the last
clear; what the terminal shows is its last ROWS lines, the cursor at the end.
A screen counts as shown once two captures in a row agree with it, and, when
the program's process is known, only while that process waits in its read:
so the question is on screen before the program waits for the answer."""

import os
import platform
import shutil
import subprocess
import tempfile
import time
import uuid

from processes import children, process

ROWS, COLUMNS = 40, 100
# read(2) by machine; elsewhere only the process state is looked at.
READ_SYSCALL = {"x86_64": "0", "aarch64": "63"}


def waiting_for_input(pid):
    """True while the process is asleep in a read of its standard input."""
    found = process(pid)
    if found is None or found.state != "S":
        return False
    number = READ_SYSCALL.get(platform.machine())
    if number is None:
        return True
    try:
        with open(f"/proc/{pid}/syscall") as syscall:
            call = syscall.read().split()
    except OSError:
        return False
    return call[:2] == [number, "0x0"]


class Terminal:
    """argv runs in a tmux server of its own, on a ROWS x COLUMNS window.

    earlier: lines already on the terminal when the program starts.
    watch_process: check that the program waits in a read whenever its
        screen is expected; argv[0] must be the program itself.
    blank_line_ends: the terminal is drawn by a renderer that ends a line
        at its last character that is not a blank (Wine's console), so the
        spaces a line ends with are not on it.
    """

    def __init__(self, argv, env=None, cwd=None, earlier=0, watch_process=True,
                 blank_line_ends=False, deadline=60.0):
        self.dir = tempfile.mkdtemp(prefix="terminal-")
        self.watch_process = watch_process
        self.blank_line_ends = blank_line_ends
        self.deadline = deadline
        self.written = "".join(f"earlier output {n}\n" for n in range(1, earlier + 1))
        env = dict(os.environ if env is None else env)
        # Nothing here may reach a display or an outer tmux.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "TMUX_PANE"):
            env.pop(name, None)
        env["TMUX_TMPDIR"] = self.dir
        self.env = env
        self.tmux = ["tmux", "-L", f"konsola-{uuid.uuid4().hex}", "-f", os.devnull]
        # A shell puts the earlier lines up, runs the program and keeps its
        # exit status: tmux's own, pane_dead_status, can stay empty after the
        # pane is dead when the machine is loaded.
        self.status_file = os.path.join(self.dir, "status")
        argv = ["sh", "-c", 'printf "%s" "$1"; shift; "$@"; echo $? > "$0"', self.status_file,
                self.written, *argv]
        self.program_pid = None
        self.capture_options = None
        try:
            self._tmux("start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";",
                       "new-session", "-d", "-s", "term", "-x", str(COLUMNS), "-y", str(ROWS),
                       "-c", cwd or os.getcwd(), "--", *argv)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _tmux(self, *args):
        return subprocess.run(self.tmux + list(args), env=self.env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout

    def _pane(self):
        fields = self._tmux("display-message", "-p", "-t", "term",
                            "#{pane_pid}|#{pane_dead}|#{pane_dead_status}|#{history_size}|"
                            "#{cursor_x}|#{cursor_y}").strip().split("|")
        return {"pid": int(fields[0]), "dead": fields[1] == "1", "status": fields[2],
                "history": int(fields[3]), "cursor": (int(fields[4]), int(fields[5]))}

    def _program(self, shell):
        """The program's process: the one child of the pane's shell."""
        if self.program_pid is None:
            for child in children(shell):
                self.program_pid = child.pid
        return self.program_pid

    def _capture_options(self):
        """-N keeps the spaces that were written at a line's end. tmux 3.4 and
        later then also give the blank positions after them, up to the line's
        width, unless -T leaves out those that hold no character; earlier
        releases know no -T and give no such blanks. Whether this tmux takes
        -T is tried once."""
        if self.capture_options is None:
            tried = subprocess.run(self.tmux + ["capture-pane", "-p", "-N", "-T", "-t", "term"],
                                   env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
            if tried.returncode == 0:
                self.capture_options = ["-N", "-T"]
            elif "-T" in tried.stderr:
                self.capture_options = ["-N"]
            else:
                raise AssertionError(f"tmux capture-pane failed: {tried.stderr}")
        return self.capture_options

    def _capture(self):
        lines = self._tmux("capture-pane", "-p", *self._capture_options(),
                           "-t", "term").split("\n")[:ROWS]
        pane = self._pane()
        return lines, pane

    def _expected(self):
        lines = self.written.split("\n")[-ROWS:]
        cursor = (len(lines[-1]), len(lines) - 1)
        if self.blank_line_ends:
            lines = [line.rstrip(" ") for line in lines]
        return lines + [""] * (ROWS - len(lines)), cursor

    def type(self, keys):
        """Types keys and Enter; the terminal echoes them on the screen."""
        self._tmux("send-keys", "-t", "term", "-l", "--", keys)
        self._tmux("send-keys", "-t", "term", "Enter")
        self.written += keys + "\n"

    def shows(self, text, cleared=False, scroll_back_cleared=False):
        """Waits until the screen shows what was there with text added, or,
        cleared, text alone, and the program waits for its next answer."""
        if cleared:
            self.written = ""
        self.written += text
        lines, cursor = self._expected()
        previous = None
        end = time.monotonic() + self.deadline
        while True:
            seen, pane = self._capture()
            waiting = not self.watch_process or waiting_for_input(self._program(pane["pid"]))
            if (seen == previous and seen == lines and pane["cursor"] == cursor and waiting
                    and not pane["dead"]):
                break
            if pane["dead"] or time.monotonic() > end:
                raise AssertionError(self._difference(lines, cursor, seen, pane, waiting))
            previous = seen
            time.sleep(0.05)
        if scroll_back_cleared and pane["history"] != 0:
            raise AssertionError(f"{pane['history']} lines left in the scroll-back after a clear")

    def end_input(self):
        """Ctrl+D on an empty line: the end of input. Returns the exit status."""
        self._tmux("send-keys", "-t", "term", "C-d")
        end = time.monotonic() + self.deadline
        while True:
            try:
                with open(self.status_file) as status:
                    return int(status.read())
            except (OSError, ValueError):  # not ended, or not yet written in full
                pass
            if time.monotonic() > end:
                raise AssertionError("the program did not end at the end of its input")
            time.sleep(0.05)

    @staticmethod
    def _difference(lines, cursor, seen, pane, waiting):
        report = ["the screen did not settle on the expected one:"]
        for row in range(ROWS):
            want = lines[row]
            got = seen[row] if row < len(seen) else "<missing>"
            if want == got:
                report.append(f"{row:2}    {got!r}")
            else:
                report.append(f"{row:2} != {got!r}  expected {want!r}")
        report.append(f"cursor {pane['cursor']}, expected {cursor}")
        if pane["dead"]:
            report.append(f"the program has ended with status {pane['status']}")
        elif not waiting:
            report.append("the program is not waiting in a read of its input")
        return "\n".join(report)
