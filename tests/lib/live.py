"""Drives a program live, as a user at a keyboard would: one answer at a
time, each sent only after the program's question has fully arrived."""

import os
import select
import subprocess
import termios
import time


def _difference(expected, got):
    """Both in full, or long ones from a little before where they part."""
    if max(len(expected), len(got)) <= 300:
        return f"expected {expected!r}\n     got {got!r}"
    at = 0
    while at < min(len(expected), len(got)) and expected[at] == got[at]:
        at += 1
    start = max(0, at - 100)
    return (f"from byte {start}, of {len(expected)} expected and {len(got)} got:\n"
            f"expected {expected[start:start + 200]!r}\n     got {got[start:start + 200]!r}")


class Live:
    def __init__(self, argv, pty=False, env=None, keyboard=False, stderr=subprocess.DEVNULL,
                 **popen):
        """`stderr=subprocess.STDOUT` reads both streams as one, in order;
        `popen` goes on to subprocess.Popen (cwd, start_new_session...)."""
        self.buffer = b""
        stdin = subprocess.PIPE
        self.keys = None
        if keyboard:
            # Standard input on a terminal in its canonical mode, where a line
            # is handed over whole and Ctrl+D on an empty line is the end of
            # input. The echo is off: what is typed stays off the output.
            self.keys, self.terminal = os.openpty()
            attributes = termios.tcgetattr(self.terminal)
            attributes[3] &= ~termios.ECHO
            termios.tcsetattr(self.terminal, termios.TCSANOW, attributes)
            stdin = self.terminal
        if pty:
            # Standard output on a terminal; input stays a pipe, unless typed
            # on a keyboard, so the terminal does not echo what is typed.
            master, slave = os.openpty()
            self.proc = subprocess.Popen(argv, stdin=stdin, stdout=slave, stderr=stderr, env=env,
                                         **popen)
            os.close(slave)
            self.out = master
        else:
            self.proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE,
                                         stderr=stderr, env=env, **popen)
            self.out = self.proc.stdout.fileno()

    def _read(self, timeout):
        ready, _, _ = select.select([self.out], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.out, 65536)
        except OSError:  # a terminal whose other side is gone
            chunk = b""
        self.buffer += chunk
        return bool(chunk)

    def expect(self, expected, timeout=10.0):
        """Waits until exactly `expected` has arrived, and nothing more."""
        deadline = time.monotonic() + timeout
        while len(self.buffer) < len(expected) and time.monotonic() < deadline:
            if not self._read(deadline - time.monotonic()):
                if self.proc.poll() is not None:
                    break
        got, self.buffer = self.buffer, b""
        if got != expected:
            raise AssertionError(_difference(expected, got))

    def expect_silence(self, seconds=0.3):
        self._read(seconds)
        if self.buffer:
            raise AssertionError(f"expected nothing, got {self.buffer!r}")

    def expect_end(self, expected, status, timeout=10.0):
        """Waits for the program to end by itself with `status`, having
        written exactly `expected` more."""
        try:
            got_status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            got_status = f"none: still running after {timeout} s"
        while self._read(0):
            pass
        got, self.buffer = self.buffer, b""
        if got_status != status:
            raise AssertionError(f"expected status {status}, got {got_status}, "
                                 f"with {_difference(expected, got)}")
        if got != expected:
            raise AssertionError(_difference(expected, got))

    def untaken(self, timeout=10.0):
        """What was typed on the keyboard and never read, once the program
        has ended: the terminal hands it out line by line, once it has taken
        in what was typed."""
        left = b""
        while select.select([self.terminal], [], [], 0 if left else timeout)[0]:
            line = os.read(self.terminal, 65536)
            if not line:  # an end of input not taken either
                break
            left += line
        return left

    def send(self, text):
        if self.keys is not None:
            os.write(self.keys, text.encode())
            return
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def close(self, timeout=10.0):
        self.proc.stdin.close()
        return self.proc.wait(timeout)
