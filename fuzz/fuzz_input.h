// What the fuzz targets share: how an input is taken apart into typed text
// and the sizes of the pieces it arrives in, and a check that stops the run
// so that libFuzzer keeps the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "streams.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) {
    fail(what);
  }
}

// FuzzedDataProvider takes numbers from the end of the input: the last byte
// says how many piece sizes stand before it (0: the text arrives in one
// piece). Callers take any further numbers they need, then the text.
inline std::vector<std::size_t> take_piece_sizes(FuzzedDataProvider& fdp) {
  std::vector<std::size_t> sizes(fdp.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& piece : sizes) {
    piece = fdp.ConsumeIntegralInRange<std::size_t>(1, 256);
  }
  return sizes;
}

// The input of a whole run: the pieces the text arrives in, how much of the
// full run's output a failing output takes (in 255ths), and the typed text.
struct RunInput {
  std::vector<std::size_t> sizes;
  std::size_t share;
  std::string text;
};

inline RunInput take_run_input(FuzzedDataProvider& fdp) {
  RunInput input;
  input.sizes = take_piece_sizes(fdp);
  input.share = fdp.ConsumeIntegral<std::uint8_t>();
  input.text = fdp.ConsumeRemainingBytesAsString();
  return input;
}

// Hands out the text in pieces whose sizes cycle through `sizes`, so that
// refills fall anywhere inside a token. Being asked again once it has said
// that the input ended means a pass of some loop went round without new input.
class PieceSource : public console::ByteSource {
 public:
  PieceSource(std::string_view text, const std::vector<std::size_t>& sizes)
      : text_(text), sizes_(sizes) {}

  long read(char* buffer, std::size_t capacity) override {
    check(!ended_, "read again after the end of input");
    std::size_t n = text_.size();
    if (!sizes_.empty()) {
      n = std::min(n, sizes_[reads_ % sizes_.size()]);
    }
    n = std::min(n, capacity);
    ++reads_;
    ended_ = n == 0;
    if (n != 0) {
      std::memcpy(buffer, text_.data(), n);
    }
    text_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view text_;
  const std::vector<std::size_t>& sizes_;
  std::size_t reads_ = 0;
  bool ended_ = false;
};

}  // namespace fuzz
