// A whole morvik run over arbitrary bytes. The run must end, with status 0 or
// 1, writing no more than a screen per byte of input; the same run over an
// output that fails part-way must keep exactly what fitted and say why once.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "morvik.h"

namespace {

// The longest text one token can bring: the finder's last number closes the
// pass (29 + 29 + "liczba najwieksza to: -2147483648\n" 34 + 29) and the menu
// (181) follows. A token takes at least one byte; the +1 in the bound is the
// menu before the first byte and the message at the end of input.
constexpr std::size_t kLargestScreen = 302;

constexpr std::string_view kNotANumber = "blad: to nie jest liczba calkowita, wpisz ponownie\n";
constexpr std::string_view kOutOfRange =
    "blad: liczba spoza zakresu od -2147483648 do 2147483647, wpisz ponownie\n";
constexpr std::string_view kEndInDialogue = "koniec danych wejsciowych w trakcie dialogu\n";

// Stops the run as soon as it writes more than `bound` bytes, so that a loop
// that prints without reading is caught here rather than as running out of
// memory.
class BoundedSink : public console::ByteSink {
 public:
  explicit BoundedSink(std::size_t& total, std::size_t bound) : total_(total), bound_(bound) {}
  int write(std::string_view data) override {
    total_ += data.size();
    fuzz::check(total_ <= bound_, "more output than a screen per byte of input");
    text_.append(data);
    return 0;
  }
  const std::string& text() const { return text_; }

 private:
  std::size_t& total_;
  std::size_t bound_;
  std::string text_;
};

// Every line on the error stream is one of the program's messages, and the
// end of input inside a dialogue is said last, exactly when the status is 1.
void check_messages(std::string_view err, int status) {
  bool ended_in_dialogue = false;
  while (!err.empty()) {
    fuzz::check(!ended_in_dialogue, "a message after the end of input");
    std::string_view line = err.substr(0, err.find('\n') + 1);
    fuzz::check(line == kNotANumber || line == kOutOfRange || line == kEndInDialogue,
                "an unknown line on the error stream");
    ended_in_dialogue = line == kEndInDialogue;
    err.remove_prefix(line.size());
  }
  fuzz::check(ended_in_dialogue == (status == 1), "the status does not match the messages");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const std::vector<std::size_t> sizes = fuzz::take_piece_sizes(fdp);
  // How much of the full run's output the failing output takes, in 255ths.
  const std::size_t share = fdp.ConsumeIntegral<std::uint8_t>();
  const std::string text = fdp.ConsumeRemainingBytesAsString();

  std::size_t total = 0;
  const std::size_t bound = kLargestScreen * (text.size() + 1);
  BoundedSink out(total, bound), err(total, bound);
  fuzz::PieceSource in(text, sizes);
  const int status = morvik::run(in, out, err);
  fuzz::check(status == 0 || status == 1, "an exit status other than 0 and 1");
  check_messages(err.text(), status);

  const std::size_t limit = out.text().size() * share / 255;
  console::MemorySink failing_out(limit), failing_err;
  fuzz::PieceSource failing_in(text, sizes);
  const int failing_status = morvik::run(failing_in, failing_out, failing_err);
  if (limit == out.text().size()) {
    fuzz::check(failing_status == status && failing_out.text() == out.text() &&
                    failing_err.text() == err.text(),
                "an output that never fills changed the run");
    return 0;
  }
  fuzz::check(failing_status == 1, "a failed write did not end the run with status 1");
  fuzz::check(failing_out.text() == std::string_view(out.text()).substr(0, limit),
              "the failing output lost or changed what fitted");
  const std::string failed_write =
      "blad: zapis na standardowe wyjscie nie powiodl sie: " + std::string(std::strerror(ENOSPC)) +
      "\n";
  std::string_view failing = failing_err.text();
  fuzz::check(failing.ends_with(failed_write), "a failed write was not reported last");
  failing.remove_suffix(failed_write.size());
  fuzz::check(std::string_view(err.text()).starts_with(failing),
              "a failed write changed the messages before it");
  return 0;
}
