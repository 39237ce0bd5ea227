// The program's command line without its own name, as Windows passed it.
#pragma once

#include <windows.h>

inline char* rest_of_command_line() {
  char* line = GetCommandLineA();
  bool quoted = false;
  for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
    if (*line == '"') {
      quoted = !quoted;
    }
  }
  while (*line == ' ' || *line == '\t') {
    ++line;
  }
  return line;
}
