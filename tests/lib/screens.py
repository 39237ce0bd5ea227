"""The exact texts the programs write, for the tests that drive them live."""

EQUALS = b"============================\n"
DASH = b"-----------------------------\n"
MENU = (EQUALS
        + b"Wybierz narzedzie\n"
        + DASH
        + b" 1  - zwykly kalkulator\n"
        b" 2  - porownaj liczby(najwieksza)\n"
        b" 3  - geometria\n"
        + DASH)
CALCULATOR = EQUALS + b"podaj 2 liczby\n"
OPERATIONS = DASH + b" 1  - pomnoz\n 2  - podziel\n 3  - dodaj\n 4  - odejmij\n" + DASH

# One screen of the launcher, with the form feed that marks the clear.
LAUNCHER = (b"\fWpisz numer wybranej obcji i nacisnij [enter]\n"
            + b"-" * 68 + b"\n"
            b"1   -   otwiera menadzer zadan\n"
            b"2     -   otwiera panel sterowania\n"
            b"3   -   otwiera konsole polecen\n"
            b"4    -   otwiera explorator windows(program do przegladanie plikow)\n"
            + b"-" * 68 + b"\n")

NOT_A_NUMBER = b"blad: to nie jest liczba calkowita, wpisz ponownie\n"
OUT_OF_RANGE = b"blad: liczba spoza zakresu od -2147483648 do 2147483647, wpisz ponownie\n"
END_IN_DIALOGUE = b"koniec danych wejsciowych w trakcie dialogu\n"

COUNT_PROMPT = EQUALS + b"podaj ile liczb chesz porownac: \n"
NUMBER_PROMPT = EQUALS + EQUALS + b"podaj liczbe: \n"
AREA_START = EQUALS + b"1 - pole\n"
UNITS_AND_SHAPES = (EQUALS
                    + b"wybierz jednostke\n1 - centymetry\n2 - metry\n3 - milimetry\n"
                    b"wybierz ksztalt\n1-trojat\n2-kwadrat\n3-prostokat\n4-trapez\n5-romb\n"
                    b"6-rownoleglobok\n")
