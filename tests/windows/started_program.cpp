// Stands in for the system program PROGRAM_NAME: appends that name and a line
// end to started.log in the working directory, and ends. The file is opened
// for appending only, so that programs started together never write over
// each other's lines.
#include <windows.h>

int main() {
  HANDLE log = CreateFileA("started.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    return 1;
  }
  static constexpr char kLine[] = PROGRAM_NAME "\n";
  DWORD written = 0;
  BOOL ok = WriteFile(log, kLine, sizeof kLine - 1, &written, nullptr);
  CloseHandle(log);
  return ok && written == sizeof kLine - 1 ? 0 : 1;
}
