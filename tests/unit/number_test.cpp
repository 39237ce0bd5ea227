/*
 * Checks the four arithmetic operations against a table of edge cases, where results wrap at 32
 * bits and quotients drop their fraction.
 */
#include "number.h"

#include <gtest/gtest.h>

namespace console {
namespace {

struct Case {
  Number (*op)(Number, Number);
  Number a, b, expected;
};

TEST(NumberTest, WrapsModulo2To32AndTruncatesTowardZero) {
  // 65536 * 65536 is 2^32 and wraps to 0; kNumberMin / -1 would be 2^31, one past kNumberMax, and
  // wraps back to kNumberMin.
  const Case cases[] = {
      {add, kNumberMax, 1, kNumberMin},
      {add, kNumberMin, -1, kNumberMax},
      {subtract, 3, 4, -1},
      {subtract, kNumberMin, 1, kNumberMax},
      {multiply, 65536, 65536, 0},
      {multiply, kNumberMax, 2, -2},
      {multiply, kNumberMin, -1, kNumberMin},
      {divide, 7, 2, 3},
      {divide, -7, 2, -3},
      {divide, 7, -2, -3},
      {divide, -9, 2, -4},
      {divide, kNumberMin, -1, kNumberMin},
      {divide, kNumberMin, 1, kNumberMin},
      {divide, kNumberMax, -1, -kNumberMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.op(c.a, c.b), c.expected) << c.a << " and " << c.b;
  }
}

}  // namespace
}  // namespace console
