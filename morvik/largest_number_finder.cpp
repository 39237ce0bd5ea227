/*
 * Reads a count and then that many numbers, keeps the largest in the run state and prints it.
 */
#include "morvik.h"

namespace morvik {

void largest_number_finder(Console& con, RunState& state) {
  con.print(console::kEqualsLine);
  con.print("podaj ile liczb chesz porownac: \n");
  Number count = con.read_number();
  con.print(console::kEqualsLine);
  // A count of zero or less skips the loop, so the maximum of an earlier pass is printed, or 0.
  for (Number position = 0; position < count; ++position) {
    con.print(console::kEqualsLine);
    con.print("podaj liczbe: \n");
    Number number = con.read_number();
    con.print(console::kEqualsLine);
    // The first number seeds the maximum, so all-negative input works.
    if (position == 0 || number > state.last_maximum) {
      state.last_maximum = number;
    }
  }
  con.print(console::kEqualsLine);
  con.print("liczba najwieksza to: ");
  con.print_number(state.last_maximum);
  con.print("\n");
  con.print(console::kEqualsLine);
}

}  // namespace morvik
