// Stands in for a program that pellan starts, under any name. It appends one
// line to the file that STUB_LOG names: its name, process, session, where its
// three standard streams lead, the signals it ignores and blocks, and its
// arguments. Then it writes to its standard streams and lingers for
// STUB_SECONDS. A compiled program, since a shell would reset the signal
// dispositions it was started with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string target_of(const char* link) {
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target);
  return length < 0 ? "?" : std::string(target, static_cast<std::size_t>(length));
}

std::string status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) {
      return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    }
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argv[0];
  name.erase(0, name.rfind('/') + 1);
  std::string line = name + '|' + std::to_string(::getpid()) + '|' + std::to_string(::getsid(0)) +
                     '|' + target_of("/proc/self/fd/0") + '|' + target_of("/proc/self/fd/1") + '|' +
                     target_of("/proc/self/fd/2") + '|' + status_field("SigIgn") + '|' +
                     status_field("SigBlk") + '|';
  for (int i = 1; i < argc; ++i) {
    line += i > 1 ? " " : "";
    line += argv[i];
  }
  line += '\n';
  // One write in append mode, so that stubs started together keep whole lines.
  const char* log = std::getenv("STUB_LOG");
  const int fd = log == nullptr ? -1 : ::open(log, O_WRONLY | O_APPEND);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return 1;
  }
  ::close(fd);
  // Whether these reach anyone is what the launcher decides; a cast to void
  // would not quiet the fortified write's unused-result warning.
  [[maybe_unused]] const ssize_t out = ::write(STDOUT_FILENO, "stub output\n", 12);
  [[maybe_unused]] const ssize_t err = ::write(STDERR_FILENO, "stub error\n", 11);
  const char* seconds = std::getenv("STUB_SECONDS");
  ::sleep(seconds == nullptr ? 0 : static_cast<unsigned>(std::atoi(seconds)));
  return 0;
}
