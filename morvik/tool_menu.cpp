/*
 * Runs the menu as one console session, calling the chosen tool on each pass until the input ends.
 */
#include <optional>

#include "morvik.h"

namespace morvik {

int run(console::ByteSource& in, console::ByteSink& out, console::ByteSink& err) {
  return console::run_session(in, out, err, tool_menu);
}

// Returns when the input ends at the menu: the user is done.
void tool_menu(Console& con) {
  // Declared outside the loop so that results outlast a pass.
  RunState state;
  for (;;) {
    con.print(console::kEqualsLine);
    con.print("Wybierz narzedzie\n");
    con.print(console::kDashLine);
    con.print(" 1  - zwykly kalkulator\n");
    con.print(" 2  - porownaj liczby(najwieksza)\n");
    con.print(" 3  - geometria\n");
    con.print(console::kDashLine);
    std::optional<Number> choice = con.read_choice();
    if (!choice) {
      return;
    }
    if (*choice == 2) {
      con.clear_screen();
      largest_number_finder(con, state);
    } else if (*choice == 3) {
      con.clear_screen();
      area_calculator(con);
    } else {
      // Every choice but 2 and 3 comes here, 9 as well as 1, and the screen is not cleared first.
      two_number_calculator(con, state);
    }
  }
}

}  // namespace morvik
