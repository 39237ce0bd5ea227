/*
 * Tests the console over memory streams: each test feeds text to a source, drives a console and
 * compares what it returned with the bytes that reached the two sinks. Scanning is checked down to
 * the first byte left unread, reading for its messages and its behaviour at the end of input, and
 * printing around the edge of the output buffer. Output is buffered, so the printing tests flush
 * before they look at it.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace console {
namespace {

// Everything the console has not taken yet.
std::string rest_of(Console& con) {
  std::string rest;
  // A negative value ends the loop, so a byte like 0x80 must come back non-negative or the rest
  // would be cut short there.
  for (int c = con.take_byte(); c >= 0; c = con.take_byte()) {
    rest += static_cast<char>(c);
  }
  return rest;
}

// The value is compared only for Scan::number; in the other rows its 0 is a filler.
struct ScanCase {
  std::string input;
  Scan kind;
  Number value;
  std::string rest;
};

// A sign is consumed even when no digit follows, so "- 5" leaves " 5", while "abc" is left whole.
// A number out of range is consumed to its last digit.
TEST(ConsoleTest, ScanTakesOneNumberAndLeavesWhatFollows) {
  // Thirty zeros make a token longer than the longest Number, so a range check that counted digits
  // would fail.
  const std::string zeros(30, '0');
  const ScanCase cases[] = {
      {" \t\n\r\v\f42 x", Scan::number, 42, " x"},
      {"+02\n", Scan::number, 2, "\n"},
      {"-0", Scan::number, 0, ""},
      {zeros + "1 ", Scan::number, 1, " "},
      {"-" + zeros + "7", Scan::number, -7, ""},
      {"2147483647\n", Scan::number, 2147483647, "\n"},
      {"-2147483648", Scan::number, kNumberMin, ""},
      {zeros + "2147483647", Scan::number, kNumberMax, ""},
      {"12abc", Scan::number, 12, "abc"},
      {std::string("5\0", 2), Scan::number, 5, std::string(1, '\0')},
      {"2147483648\n", Scan::out_of_range, 0, "\n"},
      {"-2147483649 7", Scan::out_of_range, 0, " 7"},
      {"123456789012345678901234567890x", Scan::out_of_range, 0, "x"},
      {"- 5", Scan::not_a_number, 0, " 5"},
      {"-\n5", Scan::not_a_number, 0, "\n5"},
      {"+-1", Scan::not_a_number, 0, "-1"},
      {"abc", Scan::not_a_number, 0, "abc"},
      {std::string{'\x80', '1'}, Scan::not_a_number, 0, std::string{'\x80', '1'}},
      {"+", Scan::end, 0, ""},
      {"", Scan::end, 0, ""},
      {"  \n \t ", Scan::end, 0, ""},
  };
  // Pieces of one byte put every refill inside a token.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    for (const ScanCase& c : cases) {
      // A chunk of 1 << 20 is larger than every input here, so that pass delivers each one whole.
      MemorySource in(c.input, chunk);
      MemorySink out, err;
      Console con(in, out, err);
      ScanResult result = con.scan_number();
      EXPECT_EQ(result.kind, c.kind) << '"' << c.input << "\" in pieces of " << chunk;
      if (c.kind == Scan::number) {
        EXPECT_EQ(result.value, c.value) << '"' << c.input << '"';
      }
      EXPECT_EQ(rest_of(con), c.rest) << '"' << c.input << "\" in pieces of " << chunk;
      EXPECT_EQ(out.text(), "");
      EXPECT_EQ(err.text(), "");
    }
  }
}

// The texts are spelled out here, so that a change of wording in the console fails the test.
constexpr const char* kNotANumber = "blad: to nie jest liczba calkowita, wpisz ponownie\n";
constexpr const char* kOutOfRange =
    "blad: liczba spoza zakresu od -2147483648 do 2147483647, wpisz ponownie\n";

TEST(ConsoleTest, BadTokenIsReportedAndItsLineDiscarded) {
  MemorySource in("x 1 2\n  99999999999 3\n- 4\n-5 6");
  MemorySink out, err;
  Console con(in, out, err);
  // This call gets past three bad lines: x takes 1 and 2 with it, 99999999999 takes 3, and the
  // lone sign takes 4. After a good number the line is kept, so the next call finds 6.
  EXPECT_EQ(con.read_number(), -5);
  EXPECT_EQ(con.read_number(), 6);
  EXPECT_EQ(err.text(), std::string(kNotANumber) + kOutOfRange + kNotANumber);
  EXPECT_EQ(out.text(), "");
}

TEST(ConsoleTest, EndOfInputEndsADialogueButNotAMenu) {
  for (const char* input : {"", "  \n", "+", "x no line feed", "x\n"}) {
    {
      // Reading uses up the input, so read_number below gets a source and a console of its own.
      MemorySource in(input);
      MemorySink out, err;
      Console con(in, out, err);
      EXPECT_EQ(con.read_choice(), std::nullopt) << '"' << input << '"';
    }
    MemorySource in(input);
    MemorySink out, err;
    Console con(in, out, err);
    con.print("prompt\n");
    try {
      con.read_number();
      // Reached only if read_number returns instead of throwing.
      ADD_FAILURE() << "read a number from \"" << input << '"';
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.status, 1);
    }
    EXPECT_EQ(out.text(), "prompt\n") << "the output is flushed before the run ends";
    // Only the ending is compared, because an input such as "x\n" is first reported as not a
    // number.
    EXPECT_TRUE(err.text().ends_with("koniec danych wejsciowych w trakcie dialogu\n"))
        << err.text();
  }
}

TEST(ConsoleTest, PrintsNumbersAndTextsOfAnySizeInOrder) {
  MemorySource in("");
  MemorySink out, err;
  std::string big(200 * 1024, 'x');
  {
    Console con(in, out, err);
    // kNumberMin has no positive counterpart in Number, so printing that simply negated the value
    // would fail on it.
    for (Number n : {0, -1, 7, kNumberMax, kNumberMin}) {
      con.print_number(n);
      con.print(" ");
    }
    // This is over three times the 64 KiB buffer; the short pieces around it show that the order
    // holds.
    con.print(big);
    con.print("|");
    con.print_number(-42);
    con.flush();
  }
  EXPECT_EQ(out.text(), "0 -1 7 2147483647 -2147483648 " + big + "|-42");
}

// Keeps the largest block written as well: a block from the buffer that is
// longer than the buffer was read, and written, past its end.
class BlockSink : public MemorySink {
 public:
  int write(std::string_view data) override {
    largest = std::max(largest, data.size());
    return MemorySink::write(data);
  }
  std::size_t largest = 0;
};

TEST(ConsoleTest, TextsAndNumbersAtTheOutputBufferEdgeKeepEveryByte) {
  constexpr std::size_t kCapacity = 64 * 1024;  // the console's output buffer
  struct Piece {
    const char* what;
    std::string text;
    void (*print)(Console&);
  };
  const Piece pieces[] = {
      {"a text", "wynik wynosi: ", [](Console& con) { con.print("wynik wynosi: "); }},
      {"the widest number", "-2147483648", [](Console& con) { con.print_number(kNumberMin); }},
      {"a number of one digit", "7", [](Console& con) { con.print_number(7); }},
  };
  // The buffer is filled to a few bytes short of its edge, the piece lands
  // on the edge, and one more byte follows it.
  for (std::size_t room = 0; room <= 12; ++room) {
    // With room 11 the widest number fits exactly, and with 10 it is one byte short. The text has
    // 14 bytes, so it crosses the edge in every round.
    const std::string filler(kCapacity - room, '.');
    for (const Piece& piece : pieces) {
      MemorySource in("");
      BlockSink out;
      MemorySink err;
      {
        Console con(in, out, err);
        con.print(filler);
        piece.print(con);
        con.print("|");
        con.flush();
      }
      // Compared from just before the edge, so that a failure shows it.
      const std::string& got = out.text();
      const std::size_t from = filler.size() - 4;
      EXPECT_EQ(got.size(), filler.size() + piece.text.size() + 1)
          << piece.what << ", room " << room;
      // The first byte that is not a dot marks where the filler ended, so a lost or repeated
      // filler byte shows here.
      EXPECT_EQ(got.find_first_not_of('.'), filler.size()) << piece.what << ", room " << room;
      // A failed EXPECT does not stop the test, so min keeps substr from throwing when the output
      // came out too short.
      EXPECT_EQ(got.substr(std::min(from, got.size())), "...." + piece.text + "|")
          << piece.what << ", room " << room;
      EXPECT_LE(out.largest, kCapacity) << piece.what << ", room " << room;
    }
  }
}

TEST(ConsoleTest, ClearScreenMarksRedirectedOutput) {
  MemorySource in("");
  MemorySink out, err;
  Console con(in, out, err);
  con.print("a");
  // The sink is no terminal, so clearing must leave a single form feed, in its place between the
  // texts.
  con.clear_screen();
  con.print("b");
  con.flush();
  EXPECT_EQ(out.text(), "a\fb");
}

}  // namespace
}  // namespace console
