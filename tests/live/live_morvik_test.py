"""morvik over a pipe and on a terminal: every question arrives before the
program waits for its answer, and the end of input typed on a terminal ends
the run at once."""

import subprocess
import sys

from live import Live
from screens import CALCULATOR, DASH, END_IN_DIALOGUE, EQUALS, MENU, OPERATIONS


def over_a_pipe(program):
    live = Live([program])
    live.expect(MENU)
    live.send("\n")
    live.expect_silence()
    live.send("1\n")
    live.expect(EQUALS + b"podaj 2 liczby\n")
    live.send("7\n")
    live.expect_silence()
    live.send("2\n")
    live.expect(OPERATIONS)
    live.send("2\n")
    live.expect(DASH + b"wynik wynosi: 3\n" + MENU)
    live.send("2\n")
    live.expect(b"\f" + EQUALS + b"podaj ile liczb chesz porownac: \n")
    live.send("1\n")
    live.expect(EQUALS + EQUALS + b"podaj liczbe: \n")
    live.send("-4\n")
    live.expect(EQUALS + EQUALS + b"liczba najwieksza to: -4\n" + EQUALS + MENU)
    assert live.close() == 0


def finder(number):
    """Tool 2 over one number, and the menu after it."""
    return (b"\f" + EQUALS + b"podaj ile liczb chesz porownac: \n" + EQUALS
            + EQUALS + b"podaj liczbe: \n" + EQUALS
            + EQUALS + b"liczba najwieksza to: %d\n" % number + EQUALS + MENU)


def type_ahead_past_the_output_buffer(program):
    # One line of 600 passes, some 250 KB of screens written in blocks of
    # 64 KiB before the next read. As the texts stand, the first block ends
    # one byte into a number, the next two inside the equals line.
    calculator = ("1 -1073741824 2 1",
                  CALCULATOR + OPERATIONS + DASH + b"wynik wynosi: -2147483648\n" + MENU)
    passes = ([("2 1 20", finder(20)), calculator]
              + [("2 1 -2147483648", finder(-2147483648)), calculator] * 299)
    live = Live([program])
    live.expect(MENU)
    live.send(" ".join(typed for typed, _ in passes) + "\n")
    live.expect(b"".join(screens for _, screens in passes))
    assert live.close() == 0


def on_a_terminal(program):
    def crlf(text):
        return text.replace(b"\n", b"\r\n")

    clear = b"\x1b[H\x1b[2J\x1b[3J"
    live = Live([program], pty=True)
    live.expect(crlf(MENU))
    live.send("2\n")
    live.expect(clear + crlf(EQUALS + b"podaj ile liczb chesz porownac: \n"))
    live.send("0\n")
    live.expect(crlf(EQUALS + EQUALS + b"liczba najwieksza to: 0\n" + EQUALS + MENU))
    live.send("3\n")
    live.expect(clear + crlf(EQUALS + b"1 - pole\n"))
    assert live.close() == 1


def end_of_input_on_a_terminal(program):
    # Ctrl+D on an empty line is the end of input. After "2 3" it first hands
    # over the line without a line feed, so the end is met right after the
    # second number, and once more at the next question. A pipe would give
    # the end again on every read; the terminal would wait instead and take
    # the line typed after the end as the answer.
    cases = [("at a question", "\x04", b""), ("right after a number", "2 3\x04\x04", OPERATIONS)]
    for name, typed, shown in cases:
        live = Live([program], keyboard=True, stderr=subprocess.PIPE)
        live.expect(MENU)
        live.send("1\n")
        live.expect(CALCULATOR)
        live.send(typed + "4\n")
        try:
            live.expect_end(shown, 1)
            assert live.proc.stderr.read() == END_IN_DIALOGUE
            assert live.untaken() == b"4\n", "the line typed after the end was taken"
        except AssertionError as failure:
            raise AssertionError(f"the end of input {name} on a terminal: {failure}") from None


def ignores_its_arguments(program):
    # Neither an option nor a number on the command line is taken as an answer.
    live = Live([program, "--help", "-v", "2"], stderr=subprocess.STDOUT)
    live.expect(MENU)
    live.send("2 1 -5\n")
    live.expect(finder(-5))
    assert live.close() == 0


if __name__ == "__main__":
    over_a_pipe(sys.argv[1])
    ignores_its_arguments(sys.argv[1])
    type_ahead_past_the_output_buffer(sys.argv[1])
    on_a_terminal(sys.argv[1])
    end_of_input_on_a_terminal(sys.argv[1])
    print("live dialogue as expected")
