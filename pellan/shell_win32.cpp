// The Windows shell finds the program and starts it; its answer is not
// examined.
#include <windows.h>

#include <shellapi.h>

#include "shell.h"

namespace pellan {

void start_program(const char* name) {
  ShellExecuteA(nullptr, "open", name, "", nullptr, SW_SHOWNORMAL);
}

}  // namespace pellan
