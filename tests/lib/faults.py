"""Runs a console program under faults of its streams and checks how each run
ends: the exit status, standard error byte for byte, and the exact bytes that
reached standard output before the fault. A program of this machine by
default; another platform's (a Windows program under Wine) where a `Platform`
says how it is run and what it writes."""

import errno
import os
import resource
import signal
import subprocess
import tempfile
import threading

READ_FAILED = "blad: odczyt standardowego wejscia nie powiodl sie: "
WRITE_FAILED = "blad: zapis na standardowe wyjscie nie powiodl sie: "


class Platform:
    """This machine's programs: run as they are, their bytes as written, and
    their C library's reasons."""

    command = ()

    def reason(self, code):
        return os.strerror(code)

    def written(self, data):
        """`data` as the program writes it: the cases give this machine's form."""
        return data


def ignore_sigpipe():
    # As a program started by a shell that ignores SIGPIPE: a write to a pipe
    # without a reader then fails with EPIPE instead of killing the program.
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


_failures = []


def _shown(data, first_difference):
    """Long output from a little before where it first differs."""
    if not isinstance(data, bytes) or len(data) <= 300:
        return repr(data)
    start = max(0, first_difference - 100)
    return f"{data[start:start + 200]!r} (from byte {start} of {len(data)})"


def expect(name, what, got, expected):
    if got != expected:
        at = 0
        if isinstance(got, bytes) and isinstance(expected, bytes):
            while at < min(len(got), len(expected)) and got[at] == expected[at]:
                at += 1
        _failures.append(f"{name}: {what}\n  expected {_shown(expected, at)}"
                         f"\n       got {_shown(got, at)}")


def expect_run(name, result, status, out, err, more=()):
    """`more` holds further (what, got, expected) checks of the same run."""
    before = len(_failures)
    got_status, got_out, got_err = result
    expect(name, "exit status", got_status, status)
    if out is not None:
        expect(name, "standard output", got_out, out)
    expect(name, "standard error", got_err, err)
    for check in more:
        expect(name, *check)
    print(f"{name}: {'as expected' if len(_failures) == before else 'FAILED'}")


def _feed(stream, chunks):
    """Writes the chunks, then closes; a reader that is gone ends it early."""
    try:
        for chunk in chunks:
            stream.write(chunk)
        stream.close()
    except BrokenPipeError:
        pass


def _high_water_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM in /proc/%d/status" % pid)


def _read_exactly(fd, count):
    data = b""
    while len(data) < count:
        chunk = os.read(fd, count - len(data))
        if not chunk:
            break
        data += chunk
    return data


# However long a line, a program holds a buffer of it, not the line.
PEAK_LIMIT_KB = 16 * 1024


class Faults:
    def __init__(self, program, env=None, platform=Platform(), cwd=None):
        self.program = program
        self.env = env
        self.platform = platform
        self.cwd = cwd

    def _popen(self, **popen):
        return subprocess.Popen([*self.platform.command, self.program], env=self.env,
                                cwd=self.cwd, **popen)

    def _failed(self, what, code):
        return self.platform.written((what + self.platform.reason(code) + "\n").encode())

    def run(self, typed, **popen):
        """The program over `typed`; (status, standard output, standard error)."""
        proc = self._popen(stdin=subprocess.PIPE, stdout=popen.pop("stdout", subprocess.PIPE),
                           stderr=popen.pop("stderr", subprocess.PIPE), **popen)
        out, err = proc.communicate(typed, timeout=60)
        return proc.returncode, out, err

    def output_on_dev_full(self, typed):
        with open("/dev/full", "wb") as full:
            result = self.run(typed, stdout=full)
        expect_run("standard output on /dev/full", result, 1, None,
                   self._failed(WRITE_FAILED, errno.ENOSPC))

    def output_to_a_file_that_cannot_grow(self, typed, limit=100000):
        status, whole, _ = self.run(typed)
        expect("a file that cannot grow", "a run long enough", len(whole) > limit, True)

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        with tempfile.TemporaryFile() as file:
            got_status, _, got_err = self.run(typed, stdout=file, preexec_fn=limit_file_size)
            file.seek(0)
            written = file.read()
        expect_run(f"standard output to a file limited to {limit} bytes",
                   (got_status, written, got_err), 1, whole[:limit],
                   self._failed(WRITE_FAILED, errno.EFBIG))

    def both_streams_in_one(self, cases):
        """Each case is (name, typed, status, what standard output and standard
        error show together): every line on standard error comes after the
        question it answers, as on a console."""
        for name, typed, status, shown in cases:
            result = self.run(typed, stderr=subprocess.STDOUT)
            expect_run(f"{name}, both streams in one", result, status,
                       self.platform.written(shown), None)

    def reader_gone(self, name, dialogue, typed):
        """Answers and reads through `dialogue`, (answer, screen) steps; then the
        reader goes, `typed` comes and the input ends. Whatever else had to be
        said, the line names the failed write."""
        proc = self._popen(stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           preexec_fn=ignore_sigpipe, bufsize=0)
        seen = b""
        screens = [self.platform.written(screen) for _, screen in dialogue]
        for (answer, _), screen in zip(dialogue, screens):
            proc.stdin.write(answer)
            seen += _read_exactly(proc.stdout.fileno(), len(screen))
        proc.stdout.close()
        _feed(proc.stdin, [typed])
        err = proc.stderr.read()
        expect_run(name, (proc.wait(60), seen, err), 1, b"".join(screens),
                   self._failed(WRITE_FAILED, errno.EPIPE))

    def reader_gone_mid_stream(self, typed, count=100000):
        _, whole, _ = self.run(typed)
        proc = self._popen(stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           preexec_fn=ignore_sigpipe, bufsize=0)
        feeder = threading.Thread(target=_feed, args=(proc.stdin, [typed]))
        feeder.start()
        seen = _read_exactly(proc.stdout.fileno(), count)
        proc.stdout.close()
        err = proc.stderr.read()
        status = proc.wait(60)
        feeder.join()
        expect_run(f"reader gone after {count} bytes", (status, seen, err), 1, whole[:count],
                   self._failed(WRITE_FAILED, errno.EPIPE))

    def closed_input(self, first_screen):
        # Not the end of input but a read that fails: the program says so and
        # ends with status 1, after the screen it had to show.
        proc = self._popen(stdin=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           preexec_fn=lambda: os.close(0))
        out, err = proc.communicate(timeout=60)
        expect_run("standard input closed", (proc.returncode, out, err), 1,
                   self.platform.written(first_screen), self._failed(READ_FAILED, errno.EBADF))

    def long_line(self, before, parts, out, err, status):
        """`before`, then one line of (pattern, megabytes) parts made on the fly
        through the pipe, and the end of input."""
        size = sum(megabytes for _, megabytes in parts)
        name = f"a {size} MB line without a line break"
        proc = self._popen(stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        drained = {}
        drains = [threading.Thread(target=lambda key=key, stream=stream:
                                   drained.__setitem__(key, stream.read()))
                  for key, stream in (("out", proc.stdout), ("err", proc.stderr))]
        for drain in drains:
            drain.start()
        proc.stdin.write(before)
        for pattern, megabytes in parts:
            block = (pattern * (2 ** 20 // len(pattern) + 1))[:2 ** 20]
            for _ in range(megabytes):
                proc.stdin.write(block)
        proc.stdin.flush()
        # All but what the pipe holds has been read and the program waits for
        # more. The high-water mark of its own memory is taken now, while it
        # runs: the resource usage of a child of this interpreter would start
        # from the interpreter's size.
        peak_kb = _high_water_kb(proc.pid)
        proc.stdin.close()
        got_status = proc.wait(60)
        for drain in drains:
            drain.join()
        print(f"{name}: peak memory {peak_kb} KB")
        expect_run(name, (got_status, drained["out"], drained["err"]), status,
                   self.platform.written(out), self.platform.written(err),
                   [(f"peak memory under {PEAK_LIMIT_KB} KB", peak_kb < PEAK_LIMIT_KB, True)])

    def report(self):
        for failure in _failures:
            print(failure)
        print("faults as expected" if not _failures else f"{len(_failures)} checks failed")
        return 1 if _failures else 0
