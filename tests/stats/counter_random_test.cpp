// The counter-based source against the published known answers of the
// Philox 4x32-10 generator, and the stream built on it.
#include <gtest/gtest.h>

#include <array>

#include "stats/counter_random.h"

using namespace tamboril;

TEST(CounterRandom, PhiloxKnownAnswers) {
  struct TCase {
    std::array<uint32_t, 4> ctr;
    std::array<uint32_t, 2> key;
    std::array<uint32_t, 4> want;
  };
  const TCase cases[] = {
      {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
       {0xffffffff, 0xffffffff},
       {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
      {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
       {0xa4093822, 0x299f31d0},
       {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Philox4x32(c.ctr, c.key), c.want);
}

TEST(CounterRandom, StreamIsTheBlocksOfItsCounterAndStaysInUnitInterval) {
  TCounterUniform u(31, 5);
  // Draws 2n and 2n + 1 are the two halves of block n.
  for (uint32_t n = 0; n < 3; ++n) {
    const std::array<uint32_t, 4> b = Philox4x32({n, 0, 0, 0}, {31, 5});
    const double lo = static_cast<double>(((uint64_t(b[0]) << 32) | b[1]) >> 11) * 0x1.0p-53;
    const double hi = static_cast<double>(((uint64_t(b[2]) << 32) | b[3]) >> 11) * 0x1.0p-53;
    EXPECT_EQ(u.Draw(), lo);
    EXPECT_EQ(u.Draw(), hi);
  }
  TCounterUniform v(31, 6);
  double sum = 0;
  for (int n = 0; n < 100000; ++n) {
    const double x = v.Draw();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    sum += x;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 0.005);  // about 5 standard errors
}
