/*
 * Serves reads from a shrinking view and keeps writes up to a limit.
 */
#include "streams.h"

#include <algorithm>
#include <cstring>

namespace console {

long MemorySource::read(char* buffer, std::size_t capacity) {
  ++reads_;
  std::size_t n = std::min({capacity, chunk_, data_.size()});
  if (n != 0) {
    std::memcpy(buffer, data_.data(), n);
  }
  data_.remove_prefix(n);
  return static_cast<long>(n);
}

int MemorySink::write(std::string_view data) {
  ++writes_;
  // With limit_ 10 and 8 held, five bytes keep two and return error_.
  std::size_t room = limit_ - std::min(limit_, text_.size());
  text_.append(data.substr(0, room));
  return data.size() > room ? error_ : 0;
}

}  // namespace console
