#include <optional>

#include "pellan.h"

namespace pellan {

using console::Number;

int run(console::ByteSource& in, console::ByteSink& out, console::ByteSink& err,
        const StartProgram& start) {
  return console::run_session(in, out, err,
                              [&start](console::Console& con) { launcher(con, start); });
}

// Returns when the input ends: the user is done.
void launcher(console::Console& con, const StartProgram& start) {
  for (;;) {
    con.clear_screen();
    con.print("Wpisz numer wybranej obcji i nacisnij [enter]\n");
    con.print(console::kLongDashLine);
    con.print("1   -   otwiera menadzer zadan\n");
    con.print("2     -   otwiera panel sterowania\n");
    con.print("3   -   otwiera konsole polecen\n");
    con.print("4    -   otwiera explorator windows(program do przegladanie plikow)\n");
    con.print(console::kLongDashLine);
    std::optional<Number> choice = con.read_choice();
    if (!choice) {
      return;
    }
    const char* program = "taskmgr";  // for 1 and for every choice not listed
    if (*choice == 2) {
      program = "control";
    } else if (*choice == 3) {
      program = "cmd";
    } else if (*choice == 4) {
      program = "explorer";
    }
    // The started program may write to the same console: ours comes first.
    con.flush();
    start(program, con);
  }
}

}  // namespace pellan
