// The number reader over arbitrary bytes arriving in arbitrary pieces. Every
// scan must agree with a plain reference parse of the same text, the byte
// after each token must be the next one taken, and what was printed between
// the scans must all be written before each wait for input, in order.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "fuzz_input.h"

namespace {

using console::Number;
using console::Scan;

constexpr std::string_view kSpaces = " \t\n\r\v\f";
constexpr std::size_t kNone = std::string_view::npos;

struct Expected {
  Scan kind;
  Number value;
  std::size_t end;  // where the next read starts
};

// Works on the whole token at once (its length, then from_chars) rather than
// digit by digit as the console does, so the two share no mistake.
Expected reference_scan(std::string_view text, std::size_t pos) {
  pos = text.find_first_not_of(kSpaces, pos);
  if (pos == kNone) {
    return {Scan::end, 0, text.size()};
  }
  bool negative = text[pos] == '-';
  if (text[pos] == '-' || text[pos] == '+') {
    ++pos;
  }
  if (pos == text.size()) {
    return {Scan::end, 0, pos};
  }
  std::size_t first = pos;
  pos = std::min(text.find_first_not_of("0123456789", first), text.size());
  if (pos == first) {
    return {Scan::not_a_number, 0, first};
  }
  std::string_view digits = text.substr(first, pos - first);
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 10) {
    return {Scan::out_of_range, 0, pos};
  }
  std::int64_t magnitude = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < console::kNumberMin || value > console::kNumberMax) {
    return {Scan::out_of_range, 0, pos};
  }
  return {Scan::number, static_cast<Number>(value), pos};
}

int byte_at(std::string_view text, std::size_t pos) {
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
}

// Checks at every wait for input that everything printed so far has been
// written.
class FlushCheckingSource : public fuzz::PieceSource {
 public:
  FlushCheckingSource(std::string_view text, const std::vector<std::size_t>& sizes,
                      const console::MemorySink& out, const std::string& printed)
      : PieceSource(text, sizes), out_(out), printed_(printed) {}

  long read(char* buffer, std::size_t capacity) override {
    fuzz::check(out_.text().size() == printed_.size(), "output not flushed before a read");
    return PieceSource::read(buffer, capacity);
  }

 private:
  const console::MemorySink& out_;
  const std::string& printed_;
};

// After each number from 0 to 72 KiB as many bytes are printed, so that prints
// cross the 64 KiB output buffer both ways; the budget keeps one input cheap.
constexpr Number kFillerLongest = 72 * 1024;
constexpr std::size_t kFillerBudget = 2 * kFillerLongest;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const std::vector<std::size_t> sizes = fuzz::take_piece_sizes(fdp);
  const std::string text = fdp.ConsumeRemainingBytesAsString();
  static const std::string filler(kFillerLongest, '.');

  std::string printed;
  std::size_t filler_used = 0;
  console::MemorySink out, err;
  FlushCheckingSource in(text, sizes, out, printed);
  {
    console::Console con(in, out, err);
    std::size_t pos = 0;
    for (;;) {
      const Expected expected = reference_scan(text, pos);
      const console::ScanResult result = con.scan_number();
      fuzz::check(result.kind == expected.kind, "scan found another kind of token");
      if (result.kind == Scan::end) {
        fuzz::check(con.take_byte() == -1, "bytes after the end of input");
        break;
      }
      if (result.kind == Scan::number) {
        fuzz::check(result.value == expected.value, "scan read another value");
        con.print_number(result.value);
        con.print(" ");
        printed += std::to_string(result.value) + " ";
        const auto length = static_cast<std::size_t>(result.value);
        if (result.value >= 0 && result.value <= kFillerLongest &&
            filler_used + length <= kFillerBudget) {
          filler_used += length;
          con.print(std::string_view(filler).substr(0, length));
          printed.append(filler, 0, length);
        }
      }
      const int next = con.take_byte();
      fuzz::check(next == byte_at(text, expected.end), "the next read starts elsewhere");
      if (next < 0) {
        break;
      }
      pos = expected.end + 1;
      if (result.kind != Scan::number && next != '\n') {
        const std::size_t line_feed = text.find('\n', pos);
        fuzz::check(con.discard_line() == (line_feed != kNone), "discard_line found another end");
        if (line_feed == kNone) {
          break;
        }
        pos = line_feed + 1;
      }
    }
    con.flush();
  }
  fuzz::check(out.text() == printed, "the output differs from what was printed");
  fuzz::check(err.text().empty(), "the reader wrote to the error stream");
  return 0;
}
