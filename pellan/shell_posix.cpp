// On Linux pellan is its own shell. A choice starts the program of its
// Windows name when the user has one on PATH, and otherwise, on a desktop,
// the first of its counterparts that is installed. Programs are started
// detached: in a session of their own, so the launcher's Ctrl+C or hang-up
// does not reach them, and with /dev/null for their standard streams, so
// they neither take the launcher's input nor write over its screen.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef KONSOLA_STATIC_GLIBC
#include <nss.h>
#endif

#include <csignal>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "counterparts.h"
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

// The file that execvp would run for `program`: the first executable regular
// file of that name in the folders of PATH, where an empty entry is the
// current folder; without PATH, the system's default path. Empty if none.
std::string find_on_path(std::string_view program) {
  std::string default_path;
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    default_path.resize(confstr(_CS_PATH, nullptr, 0));
    confstr(_CS_PATH, default_path.data(), default_path.size());
    path = default_path.c_str();
  }
  std::string_view folders = path;
  for (;;) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    std::string file(folder.empty() ? "." : folder);
    file += '/';
    file += program;
    struct stat info;
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(file.c_str(), X_OK) == 0) {
      return file;
    }
    if (colon == std::string_view::npos) {
      return {};
    }
    folders.remove_prefix(colon + 1);
  }
}

bool graphical_session() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return home;
  }
#ifdef KONSOLA_STATIC_GLIBC
  // A static program cannot load glibc's NSS modules reliably: one that
  // keeps thread-local data, as systemd's does, crashes it, and a module of
  // another glibc release than the one linked in cannot work at all. The
  // files service, built into glibc since 2.34, needs no module.
  __nss_configure_lookup("passwd", "files");
#endif
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// How every program is started, set up once per choice.
class Detached {
 public:
  Detached() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes_);
    // The ignored SIGCHLD is the launcher's own affair: the program starts
    // with the default, and with no signal blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~Detached() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

  // Starts `program` found on PATH with `arguments`; false when it is not
  // there or could not be run. The file checked is the file run.
  bool start(std::string_view program, const std::vector<std::string>& arguments = {}) const {
    const std::string file = find_on_path(program);
    if (file.empty()) {
      return false;
    }
    std::vector<std::string> words{std::string(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid;
    return posix_spawn(&pid, file.c_str(), &actions_, &attributes_, argv.data(), environ) == 0;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The first of `programs` found on PATH, as a file; empty if none is.
std::string first_on_path(std::span<const std::string_view> programs) {
  for (std::string_view program : programs) {
    if (std::string file = find_on_path(program); !file.empty()) {
      return file;
    }
  }
  return {};
}

// Starts the first terminal that can be started, running `command` unless
// it is empty. The command is a file found here, so that the terminal runs
// what was checked.
bool start_terminal(const Detached& detached, const std::string& command) {
  for (const Terminal& terminal : kTerminals) {
    std::vector<std::string> arguments;
    if (!command.empty()) {
      arguments = {std::string(terminal.run), command};
    }
    if (detached.start(terminal.program, arguments)) {
      return true;
    }
  }
  return false;
}

bool start_desktop_program(const Detached& detached, const Counterparts& choice) {
  std::vector<std::string> arguments;
  if (choice.given == Given::home_folder) {
    std::string home = home_folder();
    if (home.empty()) {
      return false;  // no folder to open
    }
    arguments.push_back(std::move(home));
  }
  for (std::string_view program : choice.desktop) {
    if (detached.start(program, arguments)) {
      return true;
    }
  }
  return false;
}

bool start_on_desktop(const Detached& detached, const Counterparts& choice) {
  if (start_desktop_program(detached, choice)) {
    return true;
  }
  switch (choice.then) {
    case Then::nothing:
      return false;
    case Then::terminal:
      return start_terminal(detached, "");
    case Then::terminal_running_monitor: {
      const std::string monitor = first_on_path(kConsoleMonitors);
      return !monitor.empty() && start_terminal(detached, monitor);
    }
  }
  return false;
}

bool start_choice(std::string_view name) {
  const Detached detached;
  // The user's own program of the Windows name comes first, desktop or not.
  if (detached.start(name)) {
    return true;
  }
  if (!graphical_session()) {
    return false;
  }
  for (const Counterparts& choice : kCounterparts) {
    if (choice.name == name) {
      return start_on_desktop(detached, choice);
    }
  }
  return false;
}

}  // namespace

void start_program(const char* name, console::Console& con) {
  reap_children_automatically();
  if (!start_choice(name)) {
    std::string line(kCannotStart);
    line += name;
    line += '\n';
    con.notice(line);
  }
}

}  // namespace pellan
