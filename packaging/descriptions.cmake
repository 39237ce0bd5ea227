# The one set of names and descriptions of the programs, which the Windows
# version resource, the installer, the desktop entries and the AppStream
# metainfo all take from here. English first, then Polish, in UTF-8 with
# Polish letters: desktops, software centres and Windows show these texts in
# Unicode. Only the programs' own console texts keep to plain ASCII.

# The package of both programs in one line: the RPM's Summary, and the winget
# manifests' short description (tools/manifests).
set(konsola_SUMMARY "Console calculator and program launcher with Polish menus")
set(konsola_SUMMARY_PL "Kalkulator i menu programów systemowych, w konsoli, po polsku")

# One line: the version resource's file description, the installer's
# shortcuts, the desktop entries' Comment and the metainfo's summary.
set(morvik_SUMMARY "Console calculator: two-number operations, the largest number, areas of figures")
set(morvik_SUMMARY_PL "Kalkulator konsolowy: działania na dwóch liczbach, największa liczba, pola figur")
set(pellan_SUMMARY "Console menu that starts the system's own programs")
set(pellan_SUMMARY_PL "Konsolowe menu uruchamiające programy systemowe")

# What kind of program it is: the desktop entries' GenericName.
set(morvik_GENERIC_NAME "Calculator")
set(morvik_GENERIC_NAME_PL "Kalkulator")
set(pellan_GENERIC_NAME "System Tool Launcher")
set(pellan_GENERIC_NAME_PL "Menu programów systemowych")

# Words a desktop's search finds the program by, beyond its name and generic
# name: the desktop entries' Keywords and the metainfo's keywords.
set(morvik_KEYWORDS calculator arithmetic "largest number" area geometry console)
set(morvik_KEYWORDS_PL kalkulator działania "największa liczba" pole geometria konsola)
set(pellan_KEYWORDS launcher "task manager" "control panel" terminal "file manager" console)
set(pellan_KEYWORDS_PL "menedżer zadań" "panel sterowania" terminal "menedżer plików" konsola)

# The metainfo's longer description, a list of paragraphs that a software
# centre shows under the summary; plain text, no markup.
set(morvik_DESCRIPTION
    "morvik is a calculator for the console that talks Polish through numbered menus and reads \
whole numbers typed on standard input, several on one line if you like."
    "It multiplies, divides, adds and subtracts two numbers, finds the largest of a count of \
numbers, and computes the area of six plane figures in centimetres, metres or millimetres.")
set(morvik_DESCRIPTION_PL
    "morvik to kalkulator konsolowy, który rozmawia po polsku przez numerowane menu i czyta \
liczby całkowite wpisane na standardowe wejście, także kilka w jednym wierszu."
    "Mnoży, dzieli, dodaje i odejmuje dwie liczby, znajduje największą z podanej ilości liczb i \
liczy pole sześciu figur płaskich w centymetrach, metrach albo milimetrach.")
set(pellan_DESCRIPTION
    "pellan is a console menu in Polish that starts one of four system programs: the task \
manager, the system settings, a terminal or the file manager."
    "On a Linux desktop it starts the desktop's own program for each of them, and it does not \
wait for the program it started.")
set(pellan_DESCRIPTION_PL
    "pellan to konsolowe menu po polsku, które uruchamia jeden z czterech programów \
systemowych: menedżer zadań, ustawienia systemu, terminal albo menedżer plików."
    "Na pulpicie Linuksa uruchamia program samego pulpitu i nie czeka, aż uruchomiony program \
się zakończy.")
