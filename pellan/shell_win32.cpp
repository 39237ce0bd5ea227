// The Windows shell starts the system's own program, named by its full path:
// given a bare name, ShellExecute would look in the working directory first
// and run a look-alike lying there. Its answer is not examined: Windows
// reports its own failures.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "shell.h"

namespace pellan {
namespace {

// The folder of the system's programs; explorer.exe lives in the shared
// Windows folder, which GetWindowsDirectory is not on a multi-user server.
std::string system_folder(std::string_view name) {
  char folder[MAX_PATH];
  const UINT length = name == "explorer" ? GetSystemWindowsDirectoryA(folder, MAX_PATH)
                                         : GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  return {folder, length};
}

}  // namespace

void start_program(const char* name, console::Console&) {
  std::string file = system_folder(name);
  if (file.empty()) {
    return;  // no system folder to start it from: nothing safe to start
  }
  file += '\\';
  file += name;
  file += ".exe";
  ShellExecuteA(nullptr, "open", file.c_str(), "", nullptr, SW_SHOWNORMAL);
}

}  // namespace pellan
