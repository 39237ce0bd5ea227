// The one value type of both programs and its arithmetic.
#pragma once

#include <cstdint>
#include <limits>

namespace console {

// A signed 32-bit two's-complement integer.
using Number = std::int32_t;

inline constexpr Number kNumberMin = std::numeric_limits<Number>::min();
inline constexpr Number kNumberMax = std::numeric_limits<Number>::max();

// Sums, differences and products wrap modulo 2^32. Signed overflow is undefined
// in C++, so the work is done on unsigned values; converting back is modular.
constexpr Number wrap(std::uint32_t bits) { return static_cast<Number>(bits); }

constexpr Number add(Number a, Number b) {
  return wrap(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr Number subtract(Number a, Number b) {
  return wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr Number multiply(Number a, Number b) {
  return wrap(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Truncates toward zero. The divisor must not be 0. The one quotient that does
// not fit, kNumberMin / -1, wraps to kNumberMin like every other operation
// instead of trapping.
constexpr Number divide(Number a, Number b) {
  if (b == -1) {
    return subtract(0, a);
  }
  return a / b;
}

}  // namespace console
