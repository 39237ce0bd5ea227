// Stands in for the program PROGRAM_NAME: appends a line to started.log in
// the working directory, with that name and the arguments it was given after
// a space if there are any, and ends. The file is opened for appending only,
// so that programs started together never write over each other's lines.
#include <windows.h>

#include <cstring>
#include <string>

#include "command_line.h"

int main() {
  HANDLE log = CreateFileA("started.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    return 1;
  }
  std::string line = PROGRAM_NAME;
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
