/*
 * Runs the calculator over the standard streams and returns its status.
 */
#include "morvik.h"

int main() {
  return morvik::run(console::standard_input(), console::standard_output(),
                     console::standard_error());
}
