// Our number reader against a peer nobody here wrote: the C++ library's
// extraction of an int32 from an istringstream in the "C" locale. Over many
// random token streams the two must agree on every value, on success or
// failure, and on the bytes left for the next read.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "console.h"

namespace console {
namespace {

constexpr std::string_view kSpaces = " \t\n\r\v\f";

// Seeded and reproducible: the sequence of std::mt19937 is the same in every
// library, the distributions are not, so only its raw numbers are used.
class TokenStreams {
 public:
  explicit TokenStreams(std::uint32_t seed) : engine_(seed) {}

  std::size_t below(std::size_t n) { return engine_() % n; }

  std::string stream() {
    std::string text;
    for (std::size_t count = 1 + below(24); count > 0; --count) {
      text += token();
      if (below(5) < 3) {
        text += spaces();
      }
    }
    return text;
  }

 private:
  std::string digits(std::size_t count) {
    std::string run;
    while (run.size() < count) {
      run += static_cast<char>('0' + below(10));
    }
    return run;
  }

  std::string spaces() {
    std::string run;
    for (std::size_t count = 1 + below(3); count > 0; --count) {
      run += kSpaces[below(kSpaces.size())];
    }
    return run;
  }

  std::string token() {
    static const std::string kSigns[] = {"+", "-", "+-", "--"};
    static const std::string kOthers[] = {"a",    "x",    "e5", "abc", "Z", std::string(1, '\0'),
                                          "\x80", "\xff", ".",  ","};
    switch (below(8)) {
      case 0:
      case 1:
        return digits(1 + below(3));
      case 2:
        return kSigns[below(4)];
      case 3:
        return spaces();
      case 4:
        return kOthers[below(std::size(kOthers))];
      case 5:  // a long run, sometimes mostly leading zeros
        return (below(2) == 0 ? std::string(below(30), '0') : "") + digits(1 + below(40));
      default: {  // around either end of the range, in any spelling
        std::int64_t end = below(2) == 0 ? std::numeric_limits<std::int32_t>::max()
                                         : std::numeric_limits<std::int32_t>::min();
        std::int64_t value = end + static_cast<std::int64_t>(below(7)) - 3;
        std::string sign = value < 0 ? "-" : below(2) == 0 ? "+" : "";
        std::string magnitude = std::to_string(value < 0 ? -value : value);
        return sign + std::string(below(3) == 0 ? below(12) : 0, '0') + magnitude;
      }
    }
  }

  std::mt19937 engine_;
};

// What the library shows for each of our outcomes. Where the two differ by
// design, it is here and only here:
// - out of range: we say so; the library sets failbit and stores the nearest
//   end of the range;
// - not a number, or a sign with no digit after it: the library sets failbit
//   and stores 0;
// - nothing but white space to the end: the library sets failbit and eofbit
//   and leaves the variable as it was (its sentry fails before any parse);
// - after any failure we discard the rest of the line (read_number does), the
//   library leaves that to its caller: the walk below does it for both.
constexpr std::int32_t kUntouched = 12345;

struct LibraryResult {
  bool ok;
  std::int32_t value;
};

LibraryResult library_view(std::string_view text, ScanResult ours) {
  std::size_t first = text.find_first_not_of(kSpaces);
  switch (ours.kind) {
    case Scan::number:
      return {true, ours.value};
    case Scan::out_of_range:
      return {false, text[first] == '-' ? kNumberMin : kNumberMax};
    case Scan::not_a_number:
      return {false, 0};
    case Scan::end:
      return {false, first == std::string_view::npos ? kUntouched : 0};
  }
  return {false, 0};
}

std::string rest_of(Console& con) {
  std::string rest;
  for (int c = con.take_byte(); c >= 0; c = con.take_byte()) {
    rest += static_cast<char>(c);
  }
  return rest;
}

TEST(ReaderDifferentialTest, AgreesWithTheLibrarysInt32Extraction) {
  constexpr std::uint32_t kStreams = 4000;
  std::set<Scan> seen;
  for (std::uint32_t seed = 1; seed <= kStreams; ++seed) {
    TokenStreams streams(seed);
    std::string text = streams.stream();
    const std::string whole = text;
    // Each read starts afresh on what is left, so that both rests can be
    // taken whole and compared.
    for (int step = 0;; ++step) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << ", read " << step << " of "
                   << testing::PrintToString(whole) << ", left " << testing::PrintToString(text));
      MemorySource in(text, 1 + streams.below(8));
      MemorySink out, err;
      Console con(in, out, err);
      const ScanResult ours = con.scan_number();
      const std::string our_rest = rest_of(con);

      std::istringstream library(text);
      library.imbue(std::locale::classic());
      std::int32_t value = kUntouched;
      library >> value;
      const std::string library_rest(std::istreambuf_iterator<char>(library.rdbuf()), {});

      const LibraryResult expected = library_view(text, ours);
      ASSERT_EQ(!library.fail(), expected.ok) << "whether a number was read";
      ASSERT_EQ(value, expected.value) << "the value stored";
      ASSERT_EQ(our_rest, library_rest) << "where the next read starts";
      if (ours.kind == Scan::end) {
        ASSERT_TRUE(library.eof()) << "the end of input";
      }
      seen.insert(ours.kind);
      if (ours.kind == Scan::end) {
        break;
      }
      text = our_rest;
      if (ours.kind != Scan::number) {
        std::size_t line_feed = text.find('\n');
        if (line_feed == std::string::npos) {
          break;
        }
        text.erase(0, line_feed + 1);
      }
    }
  }
  // The streams must reach every outcome, or some comparison never ran.
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace console
