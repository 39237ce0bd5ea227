"""morvik.exe or pellan.exe under Wine where standard output cannot be
written: the failed writes of the Linux fault tests (tests/live), each run
held to its manual page's line on standard error and status 1, byte for byte.
The programs are started as `<wine> [what Wine runs them in...] <exe>`, in the
working folder given, made anew, where pellan's stand-ins write their records.

    fault_test.py <morvik|pellan> <exe> <folder> <wine> [<program Wine runs it in>...]
"""

import errno
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "live"))

import fault_morvik_test  # noqa: E402
import fault_pellan_test  # noqa: E402
from faults import Faults, Platform  # noqa: E402

CASES = {"morvik": fault_morvik_test.failed_writes, "pellan": fault_pellan_test.failed_writes}


class UnderWine(Platform):
    # What Wine's C runtime says where the Linux cases expect the errno.
    REASONS = {
        errno.ENOSPC: "No space left on device",
        # Wine's pipe without its reader fails with ERROR_PIPE_NOT_CONNECTED,
        # which the C runtime has no errno for: EINVAL.
        errno.EPIPE: "Invalid argument",
    }

    def __init__(self, command):
        self.command = tuple(command)

    def reason(self, code):
        return self.REASONS[code]

    def written(self, data):
        # The C runtime's text mode writes each "\n" as CR LF, on both
        # streams; Wine's CLS writes nothing to redirected output.
        return data.replace(b"\f", b"").replace(b"\n", b"\r\n")


def main():
    program, exe, folder, *command = sys.argv[1:]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    faults = Faults(exe, platform=UnderWine(command), cwd=folder)
    CASES[program](faults)
    return faults.report()


if __name__ == "__main__":
    sys.exit(main())
