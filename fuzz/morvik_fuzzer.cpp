// A whole morvik run over arbitrary bytes. The run must end, with status 0 or
// 1, writing no more than a screen per byte of input; the same run over an
// output that fails part-way must keep exactly what fitted and say why once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "morvik.h"
#include "run_checks.h"

namespace {

// The longest text one token can bring: the finder's last number closes the
// pass (29 + 29 + "liczba najwieksza to: -2147483648\n" 34 + 29) and the menu
// (181) follows. A token takes at least one byte; the +1 in the bound is the
// menu before the first byte and the message at the end of input.
constexpr std::size_t kLargestScreen = 302;

constexpr std::string_view kEndInDialogue = "koniec danych wejsciowych w trakcie dialogu\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto [sizes, share, text] = fuzz::take_run_input(fdp);

  std::size_t total = 0;
  const std::size_t bound = kLargestScreen * (text.size() + 1);
  fuzz::BoundedSink out(total, bound), err(total, bound);
  fuzz::PieceSource in(text, sizes);
  const int status = morvik::run(in, out, err);
  fuzz::check(status == 0 || status == 1, "an exit status other than 0 and 1");
  // The end of input inside a dialogue is said last, exactly when the status
  // is 1; nothing follows it.
  std::string_view last =
      fuzz::check_lines(err.text(), {fuzz::kNotANumber, fuzz::kOutOfRange, kEndInDialogue});
  fuzz::check((last == kEndInDialogue) == (status == 1), "the status does not match the messages");
  const std::size_t first_end = err.text().find(kEndInDialogue);
  fuzz::check(
      first_end == std::string::npos || first_end + kEndInDialogue.size() == err.text().size(),
      "a message after the end of input");

  const std::size_t limit = out.text().size() * share / 255;
  console::MemorySink failing_out(limit), failing_err;
  fuzz::PieceSource failing_in(text, sizes);
  const int failing_status = morvik::run(failing_in, failing_out, failing_err);
  fuzz::check_failing_run(out.text(), err.text(), status, limit, failing_out, failing_err,
                          failing_status);
  return 0;
}
