// Every line the programs write on standard error, kept in one place so that
// the manual pages and the tests are checked against the programs' own texts.
#pragma once

#include <string_view>

namespace console {

inline constexpr std::string_view kNotANumber =
    "blad: to nie jest liczba calkowita, wpisz ponownie\n";
inline constexpr std::string_view kOutOfRange =
    "blad: liczba spoza zakresu od -2147483648 do 2147483647, wpisz ponownie\n";
inline constexpr std::string_view kEndInDialogue = "koniec danych wejsciowych w trakcie dialogu\n";
// These two are followed by ": ", the system's reason and a line feed.
inline constexpr std::string_view kReadFailed =
    "blad: odczyt standardowego wejscia nie powiodl sie";
inline constexpr std::string_view kWriteFailed =
    "blad: zapis na standardowe wyjscie nie powiodl sie";

}  // namespace console
