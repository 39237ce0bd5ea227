"""pellan starting real programs: stubs named like the four system programs
stand first on PATH, record who they are and then linger."""

import os
import shutil
import signal
import sys
import tempfile
import time

from live import Live
from screens import LAUNCHER as SCREEN

# Records its name, its process, its session and where its standard input
# comes from, then writes to its standard streams and lingers.
STUB = """#!/bin/sh
printf '%s %s %s %s\\n' "$(basename "$0")" $$ "$(cut -d' ' -f6 /proc/$$/stat)" \\
    "$(readlink /proc/$$/fd/0)" >> "$STUB_LOG"
echo "stub output"
echo "stub error" >&2
exec sleep "$STUB_SECONDS"
"""


class Stubs:
    def __init__(self, seconds):
        self.dir = tempfile.mkdtemp()
        self.log = os.path.join(self.dir, "log")
        open(self.log, "w").close()
        for name in ("taskmgr", "control", "cmd", "explorer"):
            path = os.path.join(self.dir, name)
            with open(path, "w") as stub:
                stub.write(STUB)
            os.chmod(path, 0o755)
        self.env = dict(os.environ, PATH=self.dir + os.pathsep + os.environ["PATH"],
                        STUB_LOG=self.log, STUB_SECONDS=str(seconds))

    def records(self):
        with open(self.log) as log:
            return [line.split() for line in log]

    def wait_for(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while len(self.records()) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.records()

    def names(self, count):
        """The names in the order started: the stubs may record in any order."""
        return [record[0] for record in sorted(self.wait_for(count), key=lambda r: int(r[1]))]

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.remove()

    def remove(self):
        for record in self.records():
            try:
                os.kill(int(record[1]), signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.dir)


def session_of(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[3]


def zombie_children(pid):
    zombies = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[1] == str(pid) and fields[0] == "Z":
                zombies.append(entry)
    return zombies


def start(program, stubs):
    live = Live([program], env=stubs.env)
    live.expect(SCREEN)
    return live


def starts_without_waiting_and_detached(program):
    with Stubs(seconds=30) as stubs:
        live = start(program, stubs)
        live.send("3\n")
        # Back at the menu while the program it started lingers on.
        live.expect(SCREEN, timeout=5)
        [name, pid, session, stdin] = stubs.wait_for(1)[0]
        assert name == "cmd", name
        assert session != session_of(live.proc.pid), "the program runs in a session of its own"
        assert session == pid, "the program leads its own session"
        assert stdin == "/dev/null", stdin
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
        with Stubs(seconds=10) as stubs:
            live = start(program, stubs)
            live.send(typed)
            live.expect(SCREEN * screens)
            assert stubs.names(len(names)) == names, (typed, stubs.records())
            live.expect_silence()  # the stubs' own output went elsewhere
            assert live.close() == 0


def bad_token_starts_nothing(program):
    with Stubs(seconds=10) as stubs:
        live = start(program, stubs)
        live.send("x\n99999999999\n")
        live.expect_silence(0.5)
        assert stubs.records() == [], stubs.records()
        live.send("4\n")
        live.expect(SCREEN)
        assert stubs.names(1) == ["explorer"]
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
        assert zombie_children(live.proc.pid) == [], "a finished program is reaped"
        assert not os.path.exists(f"/proc/{pid}")
        assert live.close() == 0


if __name__ == "__main__":
    for case in (starts_without_waiting_and_detached, starts_the_program_of_each_choice,
                 bad_token_starts_nothing, leaves_no_zombie):
        case(sys.argv[1])
    print("launcher starts as expected")
