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
