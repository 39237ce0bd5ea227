/*
 * Reads two numbers and an operation code, and prints the result, which is stored in the run
 * state.
 */
#include "morvik.h"

namespace morvik {

void two_number_calculator(Console& con, RunState& state) {
  con.print(console::kEqualsLine);
  con.print("podaj 2 liczby\n");
  Number first = con.read_number();
  Number second = con.read_number();
  con.print(console::kDashLine);
  con.print(" 1  - pomnoz\n");
  con.print(" 2  - podziel\n");
  con.print(" 3  - dodaj\n");
  con.print(" 4  - odejmij\n");
  con.print(console::kDashLine);
  Number code = con.read_number();
  con.print(console::kDashLine);
  if (code == 1) {
    state.last_result = console::multiply(first, second);
  } else if (code == 2) {
    if (second == 0) {
      // Nothing is stored here, so the earlier result is printed below: after 2 + 3, dividing 8 by
      // 0 shows 5.
      con.print("nie dzielimy przez 0\n");
    } else {
      state.last_result = console::divide(first, second);
    }
  } else if (code == 3) {
    state.last_result = console::add(first, second);
  } else if (code == 4) {
    state.last_result = console::subtract(first, second);
  }
  // A code outside 1 to 4 also arrives with last_result unchanged.
  con.print("wynik wynosi: ");
  con.print_number(state.last_result);
  con.print("\n");
}

}  // namespace morvik
