// Byte streams the console runs over: the process's standard streams in the
// programs, bytes in memory in tests and fuzzers.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace console {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits for input and copies up to `capacity` bytes into `buffer`. Returns
  // the count, 0 at the end of input, or -errno when reading failed.
  virtual long read(char* buffer, std::size_t capacity) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `data`. Returns 0, or an errno value when writing failed.
  virtual int write(std::string_view data) = 0;
  // A terminal shows control sequences; anything else gets a printable mark.
  virtual bool is_terminal() const { return false; }
  // The process's own standard output, which the platform may clear itself.
  virtual bool is_standard_output() const { return false; }
};

// The process's standard streams. Writes are not buffered here: the console
// gathers output into large blocks itself.
ByteSource& standard_input();
ByteSink& standard_output();
ByteSink& standard_error();

// Hands out `data` in pieces of at most `chunk` bytes, so that tests reach
// every refill point.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view data, std::size_t chunk = static_cast<std::size_t>(-1))
      : data_(data), chunk_(chunk == 0 ? 1 : chunk) {}
  long read(char* buffer, std::size_t capacity) override;
  std::size_t reads() const { return reads_; }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t reads_ = 0;
};

// Keeps everything written; fails with `error` once `limit` bytes are held.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::size_t limit = static_cast<std::size_t>(-1), int error = ENOSPC)
      : limit_(limit), error_(error) {}
  int write(std::string_view data) override;
  const std::string& text() const { return text_; }
  std::size_t writes() const { return writes_; }

 private:
  std::string text_;
  std::size_t limit_;
  int error_;
  std::size_t writes_ = 0;
};

}  // namespace console
