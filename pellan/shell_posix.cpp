// Programs are looked up on PATH and started detached: in a session of their
// own, so the launcher's Ctrl+C or hang-up does not reach them, and with
// /dev/null for their standard streams, so they neither take the launcher's
// input nor write over its screen.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

#include "shell.h"

extern char** environ;

namespace pellan {
namespace {

// Nothing waits for the programs, so the kernel reaps them.
void reap_children_automatically() {
  static const bool done = [] {
    std::signal(SIGCHLD, SIG_IGN);
    return true;
  }();
  static_cast<void>(done);
}

}  // namespace

void start_program(const char* name) {
  reap_children_automatically();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The ignored SIGCHLD is the launcher's own affair: the program starts with
  // the default, and with no signal blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char* argv[] = {const_cast<char*>(name), nullptr};
  pid_t pid;
  static_cast<void>(posix_spawnp(&pid, name, &actions, &attributes, argv, environ));

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace pellan
