// Prints what pellan tries on a Linux desktop for each choice, one line per
// choice: the Windows name, the desktop's programs in order, and the
// terminals or console monitors that follow them. The documentation test
// holds the README and the manual to these lines.
#include <iostream>

#include "counterparts.h"

int main() {
  for (const pellan::Counterparts& choice : pellan::kCounterparts) {
    std::cout << choice.name;
    for (std::string_view program : choice.desktop) {
      std::cout << ' ' << program;
    }
    if (choice.then == pellan::Then::terminal) {
      for (const pellan::Terminal& terminal : pellan::kTerminals) {
        std::cout << ' ' << terminal.program;
      }
    } else if (choice.then == pellan::Then::terminal_running_monitor) {
      for (std::string_view monitor : pellan::kConsoleMonitors) {
        std::cout << ' ' << monitor;
      }
    }
    std::cout << '\n';
  }
}
