// A whole pellan run over arbitrary bytes, with a shell that records the
// starts instead of making them. The run must end with status 0 at the end of
// input, write no more than a screen per byte, start one of the four programs
// once per pass and only after the pass's screen is written, and never more
// often than numbers could be read. Over an output that fails part-way it
// must keep what fitted and start nothing the user has not seen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "pellan.h"
#include "run_checks.h"
#include "shell.h"

namespace {

const std::string kCannotStartCmd = std::string(pellan::kCannotStart) + "cmd\n";

// The screen of one pass: the clear (a form feed in memory), the title, the
// four programs between two long dashed lines, and the notice of a failed
// start under it. One token brings at most one screen; the +1 in the bound
// is the screen before the first byte.
const std::size_t kLargestScreen = 351 + kCannotStartCmd.size();

// Records the starts and checks at each that the screens written so far are
// whole and one more than the starts: the user has seen what they chose from.
class RecordingShell {
 public:
  explicit RecordingShell(const std::string& out) : out_(out) {}

  void operator()(const char* name, console::Console& con) {
    const std::string_view program = name;
    fuzz::check(
        program == "taskmgr" || program == "control" || program == "cmd" || program == "explorer",
        "started a program not on the menu");
    screens_ += static_cast<std::size_t>(std::count(out_.begin() + seen_, out_.end(), '\f'));
    seen_ = out_.size();
    fuzz::check(std::string_view(out_).ends_with(console::kLongDashLine),
                "started before the screen was written");
    fuzz::check(screens_ == starts_.size() + 1,
                "a start without a screen of its own written before it");
    starts_.emplace_back(program);
    // As a system with no command console would, so that the notices under
    // the next screen are run too.
    if (program == "cmd") {
      con.notice(kCannotStartCmd);
    }
  }

  const std::vector<std::string>& starts() const { return starts_; }

 private:
  const std::string& out_;
  std::size_t seen_ = 0;
  std::size_t screens_ = 0;
  std::vector<std::string> starts_;
};

// Every number read has a digit of its own.
std::size_t digit_runs(std::string_view text) {
  std::size_t runs = 0;
  bool in_run = false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    runs += digit && !in_run ? 1 : 0;
    in_run = digit;
  }
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto [sizes, share, text] = fuzz::take_run_input(fdp);

  std::size_t total = 0;
  const std::size_t bound = kLargestScreen * (text.size() + 1);
  fuzz::BoundedSink out(total, bound), err(total, bound);
  fuzz::PieceSource in(text, sizes);
  RecordingShell shell(out.text());
  const int status = pellan::run(in, out, err, std::ref(shell));
  fuzz::check(status == 0, "the end of input did not end the run with status 0");
  fuzz::check_lines(err.text(), {fuzz::kNotANumber, fuzz::kOutOfRange, kCannotStartCmd});
  std::size_t notices = 0;
  for (std::size_t at = err.text().find(kCannotStartCmd); at != std::string::npos;
       at = err.text().find(kCannotStartCmd, at + 1)) {
    ++notices;
  }
  fuzz::check(notices == static_cast<std::size_t>(
                             std::count(shell.starts().begin(), shell.starts().end(), "cmd")),
              "a failed start without its notice, or a notice too many");
  fuzz::check(shell.starts().size() <= digit_runs(text), "more starts than numbers read");
  fuzz::check(static_cast<std::size_t>(std::count(out.text().begin(), out.text().end(), '\f')) ==
                  shell.starts().size() + 1,
              "a pass without a start, or a screen too many");

  const std::size_t limit = out.text().size() * share / 255;
  console::MemorySink failing_out(limit), failing_err;
  fuzz::PieceSource failing_in(text, sizes);
  RecordingShell failing_shell(failing_out.text());
  const int failing_status =
      pellan::run(failing_in, failing_out, failing_err, std::ref(failing_shell));
  fuzz::check_failing_run(out.text(), err.text(), status, limit, failing_out, failing_err,
                          failing_status);
  const std::vector<std::string>& starts = shell.starts();
  const std::vector<std::string>& failing_starts = failing_shell.starts();
  fuzz::check(failing_starts.size() <= starts.size() &&
                  std::equal(failing_starts.begin(), failing_starts.end(), starts.begin()),
              "a failing output changed what was started");
  return 0;
}
