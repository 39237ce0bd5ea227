"""morvik and pellan in a terminal, as the user sees them: after a clear the
screen holds the new screen alone, every question is on it before the
program waits, and an error line stands under the question it answers.

    terminal_test.py morvik|pellan PROGRAM [--wine WINE WINESERVER]

With --wine, PROGRAM is the .exe, run on Wine's console in the WINEPREFIX
of the environment; everything Wine started there is ended afterwards."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import screens
from terminal import Terminal


def text(screen):
    return screen.decode()


LAUNCHER = text(screens.LAUNCHER).lstrip("\f")
MENU = text(screens.MENU)
EQUALS, DASH = text(screens.EQUALS), text(screens.DASH)
NOT_A_NUMBER, OUT_OF_RANGE = text(screens.NOT_A_NUMBER), text(screens.OUT_OF_RANGE)


def morvik(start, native):
    # A few lines of the shell's stay above the first menu: morvik does not
    # clear at start.
    with start(earlier=3) as term:
        term.shows(MENU)
        term.type("x")
        term.shows(NOT_A_NUMBER)
        # One answer at a time, then the same pass typed ahead, which takes
        # the screen past its last row.
        term.type("1")
        term.shows(text(screens.CALCULATOR))
        term.type("6")
        term.shows("")
        term.type("3")
        term.shows(text(screens.OPERATIONS))
        term.type("1")
        result = DASH + "wynik wynosi: 18\n" + MENU
        term.shows(result)
        term.type("1 6 3 1")
        term.shows(text(screens.CALCULATOR + screens.OPERATIONS) + result)
        # Typed ahead: the error comes under the question the program had
        # not yet written out, and what was written before a clear is gone.
        term.type("1 x")
        term.shows(text(screens.CALCULATOR) + NOT_A_NUMBER)
        term.type("6 3 1 2")
        term.shows(text(screens.COUNT_PROMPT), cleared=True, scroll_back_cleared=native)
        term.type("x")
        term.shows(NOT_A_NUMBER)
        term.type("2")
        term.shows(text(screens.NUMBER_PROMPT))
        term.type("-4")
        term.shows(text(screens.NUMBER_PROMPT))
        term.type("9")
        term.shows(EQUALS + EQUALS + "liczba najwieksza to: 9\n" + EQUALS + MENU)

        term.type("3")
        term.shows(text(screens.AREA_START), cleared=True, scroll_back_cleared=native)
        term.type("99999999999")
        term.shows(OUT_OF_RANGE)
        term.type("1 1 3 4 5")
        term.shows(text(screens.UNITS_AND_SHAPES) + EQUALS + "podaj bok a\npodaj bok b \n" + DASH
                   + "wynik wynosi: 20 centymetry kwadratowe\n\n" + MENU)
        if native:
            assert term.end_input() == 0


def pellan(start, native):
    # More than a screenful of the shell's before pellan's first clear.
    with start(earlier=60) as term:
        term.shows(LAUNCHER, cleared=True, scroll_back_cleared=native)
        term.type("x")
        term.shows(NOT_A_NUMBER)
        term.type("99999999999")
        term.shows(OUT_OF_RANGE)
        # Each choice starts its program and clears; two typed ahead clear
        # twice and leave one menu.
        for choice in ("1", "2", "3 4"):
            term.type(choice)
            term.shows(LAUNCHER, cleared=True, scroll_back_cleared=native)
        term.type("4 x")
        term.shows(LAUNCHER + NOT_A_NUMBER, cleared=True, scroll_back_cleared=native)
        if native:
            assert term.end_input() == 0


# Stand in for the programs pellan starts: they end at once.
STUB = "#!/bin/sh\nexit 0\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dialogue", choices=("morvik", "pellan"))
    parser.add_argument("program")
    parser.add_argument("--wine", nargs=2, metavar=("WINE", "WINESERVER"))
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    dialogue = {"morvik": morvik, "pellan": pellan}[args.dialogue]
    work = tempfile.mkdtemp(prefix="terminal-test-")
    try:
        if args.wine:
            wine, wineserver = args.wine
            # The .exe alone in a folder of its own, which is also the
            # working directory: the shell finds no program of the same name
            # there or beside it, only Wine's own.
            program = shutil.copy(args.program, work)
            try:
                dialogue(lambda earlier: Terminal([wine, program], cwd=work, earlier=earlier,
                                                  watch_process=False, blank_line_ends=True,
                                                  deadline=120.0),
                         native=False)
            finally:
                # What the choices started, and Wine's own services, end here.
                subprocess.run([wineserver, "-k"], stderr=subprocess.DEVNULL)
                subprocess.run([wineserver, "-w"], stderr=subprocess.DEVNULL)
        else:
            for name in ("taskmgr", "control", "cmd", "explorer"):
                path = os.path.join(work, name)
                with open(path, "w") as stub:
                    stub.write(STUB)
                os.chmod(path, 0o755)
            env = dict(os.environ, PATH=work + os.pathsep + os.environ["PATH"])
            dialogue(lambda earlier: Terminal([args.program], env=env, cwd=work, earlier=earlier),
                     native=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{args.dialogue} shows its screens as expected")


if __name__ == "__main__":
    sys.exit(main())
