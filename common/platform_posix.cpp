// Standard streams and screen clearing on POSIX systems.
#include <unistd.h>

#include <cerrno>

#include "console.h"

namespace console {
namespace {

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) {
        return static_cast<long>(n);
      }
      if (errno != EINTR) {
        return -errno;
      }
    }
  }

 private:
  int fd_;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}
  int write(std::string_view data) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno != EINTR) {
        return errno;
      }
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return 0;
  }
  bool is_terminal() const override { return terminal_; }
  bool is_standard_output() const override { return fd_ == STDOUT_FILENO; }

 private:
  int fd_;
  bool terminal_;
};

}  // namespace

ByteSource& standard_input() {
  static FdSource in(STDIN_FILENO);
  return in;
}

ByteSink& standard_output() {
  static FdSink out(STDOUT_FILENO);
  return out;
}

ByteSink& standard_error() {
  static FdSink err(STDERR_FILENO);
  return err;
}

// No command is run: a terminal gets what the console's CLS does (cursor
// home, erase the screen and the scroll-back); anything else gets the form
// feed that CLS writes to redirected output.
void Console::clear_screen() { print(out_.is_terminal() ? "\x1b[H\x1b[2J\x1b[3J" : "\f"); }

}  // namespace console
