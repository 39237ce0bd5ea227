// The program's command line as Windows passed it: its own name, the first
// word, which quotes may hold spaces in, and the rest.
#pragma once

#include <windows.h>

#include <string>

inline char* end_of_program_name(char* line) {
  bool quoted = false;
  for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
    if (*line == '"') {
      quoted = !quoted;
    }
  }
  return line;
}

// The name the program was started by, without its quotes.
inline std::string program_name_on_command_line() {
  char* line = GetCommandLineA();
  std::string name;
  for (char* end = end_of_program_name(line); line != end; ++line) {
    if (*line != '"') {
      name += *line;
    }
  }
  return name;
}

// The command line without the program's own name.
inline char* rest_of_command_line() {
  char* line = end_of_program_name(GetCommandLineA());
  while (*line == ' ' || *line == '\t') {
    ++line;
  }
  return line;
}
