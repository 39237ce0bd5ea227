// The launcher: a menu of four system programs, started by name.
#pragma once

#include <functional>

#include "console.h"

namespace pellan {

// Starts a program by name without waiting for it, telling the user through
// the console if it must; tests and fuzzers pass one that records instead.
using StartProgram = std::function<void(const char* name, console::Console& con)>;

// The whole program over the given streams; returns the exit status.
int run(console::ByteSource& in, console::ByteSink& out, console::ByteSink& err,
        const StartProgram& start);

void launcher(console::Console& con, const StartProgram& start);

}  // namespace pellan
