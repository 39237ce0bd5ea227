"""morvik under faults: output that cannot be written, a reader that goes
away, closed input, a 300 MB line, bytes that are not text. Each run must end
with the status decided, say why on standard error, and keep every byte that
had been written. With both streams in one pipe, each line on standard error
comes after the question it answers.

    fault_morvik_test.py <morvik>
"""

import sys

from faults import Faults, expect_run
from screens import (CALCULATOR, DASH, END_IN_DIALOGUE, MENU, NOT_A_NUMBER, OPERATIONS,
                     OUT_OF_RANGE)


def bytes_that_are_not_text(faults):
    # NUL and every byte from 0x80 up are neither white space nor digits: each
    # is a bad token, and only its line goes.
    typed = (b"\x00\n" + bytes(range(0x80, 0x100)) + b"\n"
             + b"1\n" + b"4\x00\n" + b"\xff5\n" + b"5 3\n")
    expect_run("bytes that are not text", faults.run(typed),
               0, MENU + CALCULATOR + OPERATIONS + DASH + b"wynik wynosi: 9\n" + MENU,
               NOT_A_NUMBER * 4)


# Every pass of the calculator writes a few hundred bytes: plenty to fill a
# pipe or a file limit part-way through a write.
PASSES = b"1 1 1 3\n" * 30000


def failed_writes(faults):
    """Standard output that cannot be written: the cases that morvik.exe meets
    under Wine too (tests/windows/fault_test.py)."""
    faults.output_on_dev_full(b"1 2 3 1\n")
    faults.reader_gone("reader gone after the first screen", [(b"", MENU)], b"1\n")
    # The input ends right after a number: the question after it is still to
    # be written when the end is met inside the dialogue.
    faults.reader_gone("reader gone, then the input ends inside a dialogue",
                       [(b"", MENU), (b"1 2 3", CALCULATOR)], b"")
    faults.reader_gone_mid_stream(PASSES)


def main():
    faults = Faults(sys.argv[1])
    failed_writes(faults)
    faults.output_to_a_file_that_cannot_grow(PASSES)
    faults.closed_input(MENU)
    # A dialogue question, then one line of 20 MB of white space, 80 MB of
    # digits and 200 MB of letters, and the end of input without a line break.
    faults.long_line(b"1\n", [(b" \t", 20), (b"1234567890", 80), (b"abcdefghij", 200)],
                     MENU + CALCULATOR, OUT_OF_RANGE + END_IN_DIALOGUE, 1)
    bytes_that_are_not_text(faults)
    # The input ends right after a number, so the question after it is still
    # to be written when the end inside the dialogue is met.
    faults.both_streams_in_one([
        ("bad answers and the end of input inside a dialogue", b"99999999999\n1\nx\n5 6", 1,
         MENU + OUT_OF_RANGE + CALCULATOR + NOT_A_NUMBER + OPERATIONS + END_IN_DIALOGUE),
    ])
    return faults.report()


if __name__ == "__main__":
    sys.exit(main())
