// Starting a program through the system's shell.
#pragma once

namespace pellan {

// Asks the system to start the program `name`, found as the system finds
// programs, and returns at once. Whether it started is not reported.
void start_program(const char* name);

}  // namespace pellan
