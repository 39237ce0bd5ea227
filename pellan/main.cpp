/*
 * Runs the launcher over the standard streams, with start_program starting programs.
 */
#include "pellan.h"
#include "shell.h"

int main() {
  return pellan::run(console::standard_input(), console::standard_output(),
                     console::standard_error(), pellan::start_program);
}
