// The calculator: a tool menu over three tools that share a run state.
#pragma once

#include "console.h"

namespace morvik {

using console::Console;
using console::Number;

// Carried from one pass of the tool menu to the next, for the whole run.
struct RunState {
  Number last_result = 0;
  Number last_maximum = 0;
};

// The whole program over the given streams; returns the exit status.
int run(console::ByteSource& in, console::ByteSink& out, console::ByteSink& err);

void tool_menu(Console& con);
void two_number_calculator(Console& con, RunState& state);
void largest_number_finder(Console& con, RunState& state);
void area_calculator(Console& con);

}  // namespace morvik
