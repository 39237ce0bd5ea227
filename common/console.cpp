/*
 * Gathers output in one block, takes input from another, and turns typed bytes into numbers with
 * retries on bad tokens. Scanning and line discarding call refill when the input block is used up,
 * and refill flushes the output before it waits. The read functions add the dialogue on top:
 * report, discard the line, scan again. A failed read or output write, or an end of input that the
 * caller did not allow, leaves through a thrown RunEnded.
 */
#include "console.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "messages.h"

namespace console {
namespace {

// Takes the int from peek, so the -1 of ended input counts as neither space nor digit and stops
// the loops in scan_number.
constexpr bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

std::string failure(std::string_view what, long error) {
  std::string line(what);
  line += ": ";
  line += std::strerror(static_cast<int>(error));
  line += '\n';
  return line;
}

}  // namespace

Console::Console(ByteSource& in, ByteSink& out, ByteSink& err)
    : in_(in),
      out_(out),
      err_(err),
      // Left unset, as make_unique_for_overwrite leaves them, which the
      // libc++ of LLVM 14 (the Windows ARM64 build's) lacks.
      in_buffer_(new char[kInCapacity]),
      out_buffer_(new char[kOutCapacity]) {}

void Console::print_slow(std::string_view text) {
  flush();
  // The flush left the buffer empty, so a text below its capacity takes the copying branch of
  // print and cannot come back here; a longer one goes straight to the sink.
  if (text.size() < kOutCapacity) {
    print(text);
  } else if (int error = out_.write(text); error != 0) {
    fail_output(error);
  }
}

void Console::print_number(Number value) {
  constexpr std::size_t kWidest = 11;  // "-2147483648"
  if (kOutCapacity - out_used_ < kWidest) {
    flush();
  }
  // With 11 bytes free to_chars cannot run out of room. It adds no terminator: 42 moves out_used_
  // on by 2.
  char* first = out_buffer_.get() + out_used_;
  out_used_ += static_cast<std::size_t>(std::to_chars(first, first + kWidest, value).ptr - first);
}

int Console::drain() {
  if (out_used_ == 0) {
    return 0;
  }
  std::size_t used = out_used_;
  // Emptied first: a failed write is not tried again while the run unwinds.
  out_used_ = 0;
  return out_.write({out_buffer_.get(), used});
}

void Console::flush() {
  if (int error = drain(); error != 0) {
    fail_output(error);
  }
}

void Console::fail_output(int error) {
  err_.write(failure(kWriteFailed, error));
  throw RunEnded{1};
}

void Console::report(std::string_view message) {
  flush();
  err_.write(message);
}

void Console::fail(std::string_view message, int status) {
  // If the gathered output cannot be written, that error replaces `message` and the status becomes
  // 1, whatever was asked for.
  if (int error = drain(); error != 0) {
    fail_output(error);
  }
  err_.write(message);
  throw RunEnded{status};
}

bool Console::refill() {
  if (in_ended_) {
    return false;
  }
  // The user sees everything up to the question before the program waits.
  flush();
  long n = in_.read(in_buffer_.get(), kInCapacity);
  if (n < 0) {
    fail(failure(kReadFailed, -n));
  }
  if (n == 0) {
    // Remembered because a terminal can deliver more after an end of file. The two positions stay
    // equal, so each later peek returns here and gets -1.
    in_ended_ = true;
    return false;
  }
  in_pos_ = 0;
  in_end_ = static_cast<std::size_t>(n);
  return true;
}

int Console::take_byte() {
  int c = peek();
  if (c >= 0) {
    ++in_pos_;
  }
  return c;
}

ScanResult Console::scan_number() {
  int c = peek();
  while (is_space(c)) {
    ++in_pos_;
    c = peek();
  }
  if (c < 0) {
    return {Scan::end, 0};
  }
  bool negative = c == '-';
  if (c == '-' || c == '+') {
    ++in_pos_;
    c = peek();
    if (c < 0) {
      return {Scan::end, 0};
    }
  }
  // A sign is already consumed here but the offending byte is not: "-x" leaves "x" unread, and
  // "-\n" leaves the line feed for discard_line, which then spares the following line.
  if (!is_digit(c)) {
    return {Scan::not_a_number, 0};
  }
  // The magnitude stays at most limit + 1, so it never overflows; the digits
  // are taken to their end whatever their count.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  std::uint64_t magnitude = 0;
  bool too_large = false;
  do {
    if (!too_large) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      too_large = magnitude > limit;
    }
    ++in_pos_;
    c = peek();
  } while (is_digit(c));
  if (too_large) {
    return {Scan::out_of_range, 0};
  }
  auto bits = static_cast<std::uint32_t>(magnitude);
  // Negating unsigned avoids signed overflow: for -2147483648 bits is 2^31, 0u - bits is again
  // 2^31, and wrap gives the minimum.
  return {Scan::number, wrap(negative ? 0u - bits : bits)};
}

bool Console::discard_line() {
  for (;;) {
    if (in_pos_ == in_end_ && !refill()) {
      return false;
    }
    const char* first = in_buffer_.get() + in_pos_;
    const void* line_feed = std::memchr(first, '\n', in_end_ - in_pos_);
    if (line_feed != nullptr) {
      in_pos_ += static_cast<std::size_t>(static_cast<const char*>(line_feed) - first) + 1;
      return true;
    }
    in_pos_ = in_end_;
  }
}

ScanResult Console::read(bool end_is_normal) {
  if (!notices_.empty()) {
    report(notices_);
    notices_.clear();
  }
  for (;;) {
    ScanResult result = scan_number();
    if (result.kind == Scan::number) {
      return result;
    }
    if (result.kind != Scan::end) {
      report(result.kind == Scan::not_a_number ? kNotANumber : kOutOfRange);
      // When no line feed is left the input has ended, so control falls through to the end
      // handling instead of scanning again.
      if (discard_line()) {
        continue;
      }
    }
    if (end_is_normal) {
      return {Scan::end, 0};
    }
    fail(kEndInDialogue);
  }
}

// read(false) returns only for a number and otherwise throws, so the value needs no check of its
// kind.
Number Console::read_number() { return read(false).value; }

std::optional<Number> Console::read_choice() {
  ScanResult result = read(true);
  if (result.kind == Scan::end) {
    return std::nullopt;
  }
  return result.value;
}

}  // namespace console
