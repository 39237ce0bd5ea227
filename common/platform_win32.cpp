// Standard streams and screen clearing on Windows. The descriptors stay in
// the C runtime's text mode, which writes "\n" as CR LF.
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "console.h"

namespace console {
namespace {

unsigned int clamp(std::size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
}

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* buffer, std::size_t capacity) override {
    int n = ::_read(fd_, buffer, clamp(capacity));
    return n >= 0 ? n : -errno;
  }

 private:
  int fd_;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int write(std::string_view data) override {
    while (!data.empty()) {
      int n = ::_write(fd_, data.data(), clamp(data.size()));
      if (n < 0) {
        return errno;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }
  bool is_standard_output() const override { return fd_ == 1; }

 private:
  int fd_;
};

}  // namespace

ByteSource& standard_input() {
  static FdSource in(0);
  return in;
}

ByteSink& standard_output() {
  static FdSink out(1);
  return out;
}

ByteSink& standard_error() {
  static FdSink err(2);
  return err;
}

// The console's own CLS clears the window; everything written so far must be
// on it first. Output held in memory gets the form feed CLS writes when its
// output is redirected.
void Console::clear_screen() {
  if (!out_.is_standard_output()) {
    print("\f");
    return;
  }
  flush();
  static_cast<void>(std::system("CLS"));
}

}  // namespace console
