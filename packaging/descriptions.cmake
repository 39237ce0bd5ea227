# The one set of names and descriptions of the programs, which the Windows
# version resource, the installer, the desktop entries and the AppStream
# metainfo all take from here. English first, then Polish, written, like the
# programs' own texts, in plain ASCII without diacritics.

# One line: the version resource's file description, the installer's
# shortcuts, the desktop entries' Comment and the metainfo's summary.
set(morvik_SUMMARY "Console calculator: two-number operations, the largest number, areas of figures")
set(morvik_SUMMARY_PL "Kalkulator konsolowy: dzialania na dwoch liczbach, najwieksza liczba, pola figur")
set(pellan_SUMMARY "Console menu that starts the system's own programs")
set(pellan_SUMMARY_PL "Konsolowe menu uruchamiajace programy systemowe")

# What kind of program it is: the desktop entries' GenericName.
set(morvik_GENERIC_NAME "Calculator")
set(morvik_GENERIC_NAME_PL "Kalkulator")
set(pellan_GENERIC_NAME "System Tool Launcher")
set(pellan_GENERIC_NAME_PL "Menu programow systemowych")

# Words a desktop's search finds the program by, beyond its name and generic
# name: the desktop entries' Keywords and the metainfo's keywords.
set(morvik_KEYWORDS calculator arithmetic "largest number" area geometry console)
set(morvik_KEYWORDS_PL kalkulator dzialania "najwieksza liczba" pole geometria konsola)
set(pellan_KEYWORDS launcher "task manager" "control panel" terminal "file manager" console)
set(pellan_KEYWORDS_PL "menedzer zadan" "panel sterowania" terminal "menedzer plikow" konsola)

# The metainfo's longer description, a list of paragraphs that a software
# centre shows under the summary; plain text, no markup.
set(morvik_DESCRIPTION
    "morvik is a calculator for the console that talks Polish through numbered menus and reads \
whole numbers typed on standard input, several on one line if you like."
    "It multiplies, divides, adds and subtracts two numbers, finds the largest of a count of \
numbers, and computes the area of six plane figures in centimetres, metres or millimetres.")
set(morvik_DESCRIPTION_PL
    "morvik to kalkulator konsolowy, ktory rozmawia po polsku przez numerowane menu i czyta \
liczby calkowite wpisane na standardowe wejscie, takze kilka w jednym wierszu."
    "Mnozy, dzieli, dodaje i odejmuje dwie liczby, znajduje najwieksza z podanej ilosci liczb i \
liczy pole szesciu figur plaskich w centymetrach, metrach albo milimetrach.")
set(pellan_DESCRIPTION
    "pellan is a console menu in Polish that starts one of four system programs: the task \
manager, the system settings, a terminal or the file manager."
    "On a Linux desktop it starts the desktop's own program for each of them, and it does not \
wait for the program it started.")
set(pellan_DESCRIPTION_PL
    "pellan to konsolowe menu po polsku, ktore uruchamia jeden z czterech programow \
systemowych: menedzer zadan, ustawienia systemu, terminal albo menedzer plikow."
    "Na pulpicie Linuksa uruchamia program samego pulpitu i nie czeka, az uruchomiony program \
sie zakonczy.")
