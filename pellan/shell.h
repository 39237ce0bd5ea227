// Starting a program through the system's shell.
#pragma once

#include <string_view>

namespace pellan {

// Where the system has no way to start a program, the user is told in a line
// of this text, the program's name and a line feed.
inline constexpr std::string_view kCannotStart = "blad: nie mozna uruchomic: ";

// Asks the system to start the program `name`, found as the system finds
// programs, and returns at once. Whether it started is not reported.
void start_program(const char* name);

}  // namespace pellan
