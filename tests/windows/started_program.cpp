// Stands in for the program PROGRAM_NAME: writes a line into a file of its
// own, started.<n>.log in the working directory, and ends. The line holds
// that name, the program's own name on its command line (where Wine's
// ShellExecute puts the file it was given, as it was given: a name without
// ".exe" runs the same program, but shows there as it was named) and its
// arguments, if there are any, each after a space. Programs
// started together write no file in common: appending to one, two of them
// under Debian 13's Wine on a busy machine once left a single line, so the
// record need not rest on how Wine appends.
#include <windows.h>

#include <string>

#include "command_line.h"

int main() {
  HANDLE log = INVALID_HANDLE_VALUE;
  // The first free name: CREATE_NEW takes a name or fails, never both.
  for (unsigned n = 0; log == INVALID_HANDLE_VALUE && n < 100000; ++n) {
    std::string name = "started." + std::to_string(n) + ".log";
    log = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (log == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return 1;
    }
  }
  if (log == INVALID_HANDLE_VALUE) {
    return 1;
  }
  std::string line = PROGRAM_NAME;
  line += ' ';
  line += program_name_on_command_line();
  if (const char* arguments = rest_of_command_line(); *arguments != '\0') {
    line += ' ';
    line += arguments;
  }
  line += '\n';
  DWORD written = 0;
  BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
  return ok && written == line.size() ? 0 : 1;
}
