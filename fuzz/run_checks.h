// Checks shared by the targets that run a whole program in-process.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "messages.h"
#include "streams.h"

namespace fuzz {

using console::kNotANumber;
using console::kOutOfRange;

// Stops the run as soon as the sinks sharing `total` hold more than `bound`
// bytes, so that a loop that prints without reading is caught here rather
// than as running out of memory.
class BoundedSink : public console::ByteSink {
 public:
  BoundedSink(std::size_t& total, std::size_t bound) : total_(total), bound_(bound) {}
  int write(std::string_view data) override {
    total_ += data.size();
    check(total_ <= bound_, "more output than a screen per byte of input");
    text_.append(data);
    return 0;
  }
  const std::string& text() const { return text_; }

 private:
  std::size_t& total_;
  std::size_t bound_;
  std::string text_;
};

// Each line of `err` is one of `known`; returns the last line.
inline std::string_view check_lines(std::string_view err,
                                    std::initializer_list<std::string_view> known) {
  std::string_view line;
  while (!err.empty()) {
    line = err.substr(0, err.find('\n') + 1);
    bool found = false;
    for (std::string_view message : known) {
      found = found || line == message;
    }
    check(found, "an unknown line on the error stream");
    err.remove_prefix(line.size());
  }
  return line;
}

// The same run over an output that took only `limit` bytes of the full run's
// `out`: unless all of it fitted, the run ends with status 1 and one line
// saying why, after the messages the full run had written by then, and keeps
// exactly the bytes that fitted.
inline void check_failing_run(const std::string& out, const std::string& err, int status,
                              std::size_t limit, const console::MemorySink& failing_out,
                              const console::MemorySink& failing_err, int failing_status) {
  if (limit == out.size()) {
    check(failing_status == status && failing_out.text() == out && failing_err.text() == err,
          "an output that never fills changed the run");
    return;
  }
  check(failing_status == 1, "a failed write did not end the run with status 1");
  check(failing_out.text() == std::string_view(out).substr(0, limit),
        "the failing output lost or changed what fitted");
  const std::string failed_write =
      std::string(console::kWriteFailed) + ": " + std::string(std::strerror(ENOSPC)) + "\n";
  std::string_view failing = failing_err.text();
  check(failing.ends_with(failed_write), "a failed write was not reported last");
  failing.remove_suffix(failed_write.size());
  check(std::string_view(err).starts_with(failing),
        "a failed write changed the messages before it");
}

}  // namespace fuzz
