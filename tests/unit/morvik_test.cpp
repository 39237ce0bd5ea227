/*
 * Runs the menu dialogue on in-memory input and output and checks the order of its texts, how few
 * writes carry them, and how a failed write ends it. One source hands over prepared pieces and
 * records the output visible at each read; the other never ends, so a run on it stops only through
 * a failed write.
 */
#include "morvik.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace morvik {
namespace {

using console::MemorySink;

const std::string kMenu =
    "============================\n"
    "Wybierz narzedzie\n"
    "-----------------------------\n"
    " 1  - zwykly kalkulator\n"
    " 2  - porownaj liczby(najwieksza)\n"
    " 3  - geometria\n"
    "-----------------------------\n";

// Hands out one piece per read, as a user typing line by line, and keeps
// what had been written by the time of each read.
class TypingSource : public console::ByteSource {
 public:
  // Needs the same sink that run writes to, and that sink must outlive the source, which keeps
  // only a reference.
  TypingSource(std::vector<std::string> pieces, const MemorySink& out)
      : pieces_(std::move(pieces)), out_(out) {}
  long read(char* buffer, std::size_t capacity) override {
    // Taken before the end check, so the read that reports the end of input leaves a snapshot too.
    seen_.push_back(out_.text());
    if (next_ == pieces_.size()) {
      return 0;
    }
    const std::string& piece = pieces_[next_++];
    EXPECT_LE(piece.size(), capacity);
    std::memcpy(buffer, piece.data(), piece.size());
    return static_cast<long>(piece.size());
  }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  std::vector<std::string> pieces_;
  const MemorySink& out_;
  std::size_t next_ = 0;
  std::vector<std::string> seen_;
};

// A user who never stops typing.
class EndlessSource : public console::ByteSource {
 public:
  // Returns whole six-byte lines only, so the next read begins at a line start: a capacity of 20
  // gives 18.
  long read(char* buffer, std::size_t capacity) override {
    ++reads;
    for (std::size_t i = 0; i < capacity; ++i) {
      buffer[i] = "1 1 1\n"[i % 6];
    }
    return static_cast<long>(capacity - capacity % 6);
  }
  int reads = 0;
};

TEST(MorvikTest, EveryQuestionIsWrittenBeforeTheWaitAndTypeAheadIsNotFlushed) {
  const std::string calculator_prompt = "============================\npodaj 2 liczby\n";
  const std::string operations =
      "-----------------------------\n"
      " 1  - pomnoz\n"
      " 2  - podziel\n"
      " 3  - dodaj\n"
      " 4  - odejmij\n"
      "-----------------------------\n";
  const std::string result = "-----------------------------\nwynik wynosi: 3\n";

  MemorySink out, err;
  TypingSource in({"1\n", "7 2\n", "2\n"}, out);
  EXPECT_EQ(run(in, out, err), 0);
  // Three pieces make four snapshots, the last from the read that finds the end; 7 divided by 2
  // gives 3.
  std::vector<std::string> expected = {
      kMenu,
      kMenu + calculator_prompt,
      kMenu + calculator_prompt + operations,
      kMenu + calculator_prompt + operations + result + kMenu,
  };
  EXPECT_EQ(in.seen(), expected);
  EXPECT_EQ(out.writes(), 4u);

  // With all answers in one piece no read falls between the questions, so they leave together with
  // the result in the second write.
  MemorySink typed_ahead_out;
  TypingSource typed_ahead({"1 7 2 2\n"}, typed_ahead_out);
  EXPECT_EQ(run(typed_ahead, typed_ahead_out, err), 0);
  EXPECT_EQ(typed_ahead_out.text(), expected.back());
  EXPECT_EQ(typed_ahead_out.writes(), 2u) << "one write before each of the two reads";
  EXPECT_EQ(err.text(), "");
}

TEST(MorvikTest, FailedWriteEndsTheRunWithOneLine) {
  // Limits 0 and 100 are shorter than the menu, so the first write fails; 100000 lets the menu
  // through and fails on later output.
  for (std::size_t limit : {0, 100, 100000}) {
    EndlessSource in;
    MemorySink out(limit);
    MemorySink err;
    EXPECT_EQ(run(in, out, err), 1) << "limit " << limit;
    EXPECT_EQ(err.text(), "blad: zapis na standardowe wyjscie nie powiodl sie: " +
                              std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_LE(in.reads, 2) << "nothing is computed for a reader that is gone";
  }
}

TEST(MorvikTest, EndOfInputInsideAToolAfterAFailedWriteSaysOnlyTheWrite) {
  const std::string calculator_prompt = "============================\npodaj 2 liczby\n";
  struct Case {
    const char* input;
    std::size_t limit;
  };
  const Case cases[] = {
      // The write before the read that meets the end fails.
      {"1 5", 10},
      // The input ends right after the second number: the menu of operations
      // is written only as the end inside the dialogue ends the run.
      {"1 2 3", kMenu.size() + calculator_prompt.size()},
  };
  // The second limit is exactly the length of the first two texts, so the menu of operations is
  // the first not to fit.
  for (const Case& c : cases) {
    console::MemorySource in(c.input);
    MemorySink out(c.limit);
    MemorySink err;
    EXPECT_EQ(run(in, out, err), 1) << c.input;
    EXPECT_EQ(err.text(), "blad: zapis na standardowe wyjscie nie powiodl sie: " +
                              std::string(std::strerror(ENOSPC)) + "\n")
        << c.input;
  }
}

}  // namespace
}  // namespace morvik
