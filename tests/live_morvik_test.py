"""morvik over a pipe and on a terminal: every question arrives before the
program waits for its answer."""

import sys

from live import Live
from screens import DASH, EQUALS, MENU, OPERATIONS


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


if __name__ == "__main__":
    over_a_pipe(sys.argv[1])
    on_a_terminal(sys.argv[1])
    print("live dialogue as expected")
