/*
 * Asks for a unit and a shape, reads that shape's dimensions and prints one area in whole numbers.
 * Each branch leaves its result in area, and the common ending prints it. The unit only picks the
 * word after the number; no value is converted.
 */
#include <string_view>

#include "morvik.h"

namespace morvik {

using console::divide;
using console::multiply;

void area_calculator(Console& con) {
  con.print(console::kEqualsLine);
  con.print("1 - pole\n");
  con.read_number();  // the kind of calculation: area is the only one
  con.print(console::kEqualsLine);
  con.print("wybierz jednostke\n");
  con.print("1 - centymetry\n");
  con.print("2 - metry\n");
  con.print("3 - milimetry\n");
  Number unit = con.read_number();
  con.print("wybierz ksztalt\n");
  con.print("1-trojat\n");
  con.print("2-kwadrat\n");
  con.print("3-prostokat\n");
  con.print("4-trapez\n");
  con.print("5-romb\n");
  con.print("6-rownoleglobok\n");
  Number shape = con.read_number();
  con.print(console::kEqualsLine);

  Number area = 0;
  // The triangle and the square cut this to one line feed; the other shapes keep an empty line
  // after the result.
  std::string_view line_breaks = "\n\n";
  if (shape == 1) {
    con.print("podaj wysokosc\n");
    Number h = con.read_number();
    con.print("podaj bok\n");
    Number a = con.read_number();
    con.print(console::kDashLine);
    // Multiplying before halving loses a fraction only once: a = 3 and h = 5 give 15 / 2 = 7,
    // while halving 3 first would give 5.
    area = divide(multiply(a, h), 2);
    line_breaks = "\n";
  } else if (shape == 3) {
    con.print("podaj bok a\n");
    Number a = con.read_number();
    con.print("podaj bok b \n");
    Number b = con.read_number();
    con.print(console::kDashLine);
    area = multiply(a, b);
  } else if (shape == 4) {
    con.print("podaj bok a\n");
    Number a = con.read_number();
    con.print("podaj bok b \n");
    Number b = con.read_number();
    con.print(console::kDashLine);
    con.print("podaj wysokosc \n");
    Number h = con.read_number();
    con.print(console::kDashLine);
    // The half-sum is truncated before the multiplication.
    area = multiply(h, divide(console::add(a, b), 2));
  } else if (shape == 5 || shape == 6) {
    con.print("podaj bok a\n");
    Number a = con.read_number();
    con.print("podaj wysokosc \n");
    Number h = con.read_number();
    con.print(console::kDashLine);
    area = multiply(a, h);
  } else {
    // Shape 2 and every number not on the list end up here, so 9 is also computed as a square.
    con.print("podaj bok a\n");
    Number a = con.read_number();
    con.print(console::kDashLine);
    area = multiply(a, a);
    line_breaks = "\n";
  }

  con.print("wynik wynosi: ");
  con.print_number(area);
  // Each word brings its own spaces; a unit outside 1 to 3 adds nothing and is not asked for
  // again.
  if (unit == 1) {
    con.print(" centymetry ");
  } else if (unit == 2) {
    con.print(" metry ");
  } else if (unit == 3) {
    con.print(" milimetry ");
  }
  con.print("kwadratowe");
  con.print(line_breaks);
}

}  // namespace morvik
