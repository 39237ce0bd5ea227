// Starting a program through the system's shell.
#pragma once

#include <string_view>

#include "console.h"

namespace pellan {

// Where the system has no way to start a program, the user is told in a line
// of this text, the program's name and a line feed.
inline constexpr std::string_view kCannotStart = "blad: nie mozna uruchomic: ";

// Asks the system to start the program `name` (one of the launcher's four)
// and returns at once, without waiting for it. Where the system gives no
// answer of its own, a start that failed is told to the user through `con`,
// under the next screen.
void start_program(const char* name, console::Console& con);

}  // namespace pellan
