// The console both programs talk through: numbers read from a byte source,
// texts and numbers written to a byte sink, messages to an error sink.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "number.h"
#include "streams.h"

namespace console {

inline constexpr std::string_view kEqualsLine = "============================\n";
inline constexpr std::string_view kDashLine = "-----------------------------\n";
inline constexpr std::string_view kLongDashLine =
    "--------------------------------------------------------------------\n";

// What one attempt to take a number from the input found.
enum class Scan {
  number,        // a number in range; `value` holds it
  not_a_number,  // no digit where the number must begin
  out_of_range,  // digits for a value outside the range of a Number
  end,           // the input ended before the first digit
};

struct ScanResult {
  Scan kind;
  Number value;
};

// Thrown by the console to end the run with `status`; whatever had to be said
// on the error sink has been said.
struct RunEnded {
  int status;
};

class Console {
 public:
  Console(ByteSource& in, ByteSink& out, ByteSink& err);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Output is gathered and written in large blocks; it is flushed before the
  // console waits for input.
  void print(std::string_view text) {
    if (text.size() <= kOutCapacity - out_used_) {
      text.copy(out_buffer_.get() + out_used_, text.size());
      out_used_ += text.size();
    } else {
      print_slow(text);
    }
  }
  void print_number(Number value);
  void flush();
  // Clears what the user sees; the platform decides how.
  void clear_screen();

  // A number for a dialogue. A bad token is reported, its line discarded and
  // the number read again; the end of input ends the run with status 1.
  Number read_number();
  // The same for a menu choice, where the end of input is the user's way out.
  std::optional<Number> read_choice();

  // One attempt: skips white space and takes the number, or what stands in
  // its place, leaving the byte after it for the next read.
  ScanResult scan_number();
  // Takes bytes up to and including the next line feed; false at the end.
  bool discard_line();
  // Takes one byte as it is; -1 at the end of input.
  int take_byte();

  // Queues a line for the error sink that is to stand under the next screen:
  // it is written at the next read, after everything printed up to it.
  // Written at once it would come before that screen, or be cleared with it.
  void notice(std::string_view line) { notices_ += line; }

  // Ends the run: writes the message (flushing the output first so both
  // streams keep their order) and unwinds with `status`.
  [[noreturn]] void fail(std::string_view message, int status = 1);

 private:
  static constexpr std::size_t kInCapacity = 64 * 1024;
  static constexpr std::size_t kOutCapacity = 64 * 1024;

  // -1 at the end of input; otherwise the next byte, still unread.
  int peek() {
    if (in_pos_ == in_end_ && !refill()) {
      return -1;
    }
    return static_cast<unsigned char>(in_buffer_[in_pos_]);
  }
  bool refill();
  void print_slow(std::string_view text);
  // Writes what is gathered; 0 or the errno of the failed write.
  int drain();
  [[noreturn]] void fail_output(int error);
  void report(std::string_view message);
  // A number, or the end of input when `end_is_normal`. The result is a
  // ScanResult rather than an optional: it comes back in one register, where
  // GCC assembles an optional on the stack and stalls reading it back whole.
  ScanResult read(bool end_is_normal);

  ByteSource& in_;
  ByteSink& out_;
  ByteSink& err_;
  std::unique_ptr<char[]> in_buffer_;
  std::unique_ptr<char[]> out_buffer_;
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
  std::size_t out_used_ = 0;
  bool in_ended_ = false;
  std::string notices_;
};

// Runs `dialogue` over the streams and returns the exit status: 0 when it
// returns and the output is all written, otherwise the status it ended with.
template <typename Dialogue>
int run_session(ByteSource& in, ByteSink& out, ByteSink& err, Dialogue dialogue) {
  try {
    Console con(in, out, err);
    dialogue(con);
    con.flush();
    return 0;
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

}  // namespace console
