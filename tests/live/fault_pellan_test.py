"""pellan under faults: output that cannot be written, a reader that goes
away, closed input, a 300 MB line, bytes that are not text. Each run must end
with the status decided, say why on standard error, and keep every byte that
had been written. With both streams in one pipe, each line on standard error
comes after the question it answers. PATH names a folder of stand-ins for
the four programs that end at once, and no desktop is named.

    fault_pellan_test.py <pellan> <folder of stand-ins>
"""

import os
import sys

from faults import Faults, expect_run
from screens import LAUNCHER as SCREEN, NOT_A_NUMBER, OUT_OF_RANGE


def bytes_that_are_not_text(faults):
    # NUL and every byte from 0x80 up are neither white space nor digits: each
    # is a bad token, and only its line goes.
    typed = b"\x00\n" + bytes(range(0x80, 0x100)) + b"\n" + b"3\x00\n"
    expect_run("bytes that are not text", faults.run(typed), 0, SCREEN * 2, NOT_A_NUMBER * 3)


def failed_writes(faults):
    """Standard output that cannot be written: the cases that pellan.exe meets
    under Wine too (tests/windows/fault_test.py)."""
    faults.output_on_dev_full(b"1\n")
    faults.reader_gone("reader gone after the first screen", [(b"", SCREEN)], b"1\n")
    # The input ends right after the choice: the next screen is written only
    # as the run ends.
    faults.reader_gone("reader gone, then the input ends right after a choice",
                       [(b"", SCREEN)], b"3")


def main():
    faults = Faults(sys.argv[1],
                    dict(os.environ, PATH=sys.argv[2], DISPLAY="", WAYLAND_DISPLAY=""))
    # Every pass writes the whole screen: plenty to fill a pipe or a file
    # limit part-way through a write. Each pass also starts a program, a Wine
    # process of its own under Wine: the passes run here alone.
    passes = b"1\n" * 1000
    failed_writes(faults)
    faults.output_to_a_file_that_cannot_grow(passes)
    faults.reader_gone_mid_stream(passes)
    faults.closed_input(SCREEN)
    # At the menu, one line of 20 MB of white space, 80 MB of digits and
    # 200 MB of letters, and the end of input without a line break.
    faults.long_line(b"", [(b" \t", 20), (b"1234567890", 80), (b"abcdefghij", 200)],
                     SCREEN, OUT_OF_RANGE, 0)
    bytes_that_are_not_text(faults)
    # Typed ahead, the bad answer is met while the next screen is still to be
    # written.
    faults.both_streams_in_one([("a bad answer typed ahead", b"1 x\n", 0,
                                 SCREEN + SCREEN + NOT_A_NUMBER)])
    return faults.report()


if __name__ == "__main__":
    sys.exit(main())
