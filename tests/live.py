"""Drives a program live, as a user at a keyboard would: one answer at a
time, each sent only after the program's question has fully arrived."""

import os
import select
import subprocess
import time


class Live:
    def __init__(self, argv, pty=False, env=None, stderr=subprocess.DEVNULL):
        """`stderr=subprocess.STDOUT` reads both streams as one, in order."""
        self.buffer = b""
        if pty:
            # Standard output on a terminal; input stays a pipe so the
            # terminal does not echo what is typed.
            master, slave = os.openpty()
            self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=slave,
                                         stderr=subprocess.DEVNULL, env=env)
            os.close(slave)
            self.out = master
        else:
            self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=stderr, env=env)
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
            raise AssertionError(f"expected {expected!r}\n     got {got!r}")

    def expect_silence(self, seconds=0.3):
        self._read(seconds)
        if self.buffer:
            raise AssertionError(f"expected nothing, got {self.buffer!r}")

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def close(self, timeout=10.0):
        self.proc.stdin.close()
        return self.proc.wait(timeout)
