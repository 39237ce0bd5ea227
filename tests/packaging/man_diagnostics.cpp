// Prints, one a line, every line that a program can write on standard error,
// made from the program's own texts: what its manual page lists under
// DIAGNOSTICS. The part that varies is printed as the page names it.
//
//   man_diagnostics morvik|pellan
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "shell.h"

namespace {

// A message as the page shows it: without its line feed.
std::string line(std::string_view message) {
  if (message.ends_with('\n')) {
    message.remove_suffix(1);
  }
  return std::string(message);
}

std::string with(std::string_view message, std::string_view placeholder) {
  return std::string(message) + std::string(placeholder);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view program = argc == 2 ? argv[1] : "";
  // Both read numbers and write screens through the same console.
  const std::string reason = ": reason";
  std::vector<std::string> lines = {line(console::kNotANumber), line(console::kOutOfRange),
                                    with(console::kReadFailed, reason),
                                    with(console::kWriteFailed, reason)};
  if (program == "morvik") {
    // Only morvik has dialogues: pellan's one question is its menu.
    lines.push_back(line(console::kEndInDialogue));
  } else if (program == "pellan") {
    lines.push_back(with(pellan::kCannotStart, "name"));
  } else {
    std::cerr << "usage: man_diagnostics morvik|pellan\n";
    return 2;
  }
  for (const std::string& text : lines) {
    std::cout << text << '\n';
  }
  return 0;
}
