// counter_random: a counter-based random source (Philox 4x32 with 10
// rounds).
//
// Draw n of the stream with key (a, b) is a pure function of (a, b, n): a
// stream needs no state besides its position, any stream can start at any
// draw, and streams with different keys are independent. Scenario k of a
// set drawn with seed S uses the key (S, k), so it is the same whatever the
// size of the set and whatever thread draws it.
#pragma once

#include <array>
#include <cstdint>

namespace tamboril {

/// One Philox 4x32-10 block: the four 32-bit words for counter `ctr` under
/// key `key`.
inline std::array<uint32_t, 4> Philox4x32(std::array<uint32_t, 4> ctr, std::array<uint32_t, 2> key) {
  constexpr uint32_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;
  constexpr uint32_t kW0 = 0x9E3779B9u, kW1 = 0xBB67AE85u;
  for (int round = 0; round < 10; ++round) {
    const uint64_t p0 = static_cast<uint64_t>(kM0) * ctr[0];
    const uint64_t p1 = static_cast<uint64_t>(kM1) * ctr[2];
    ctr = {static_cast<uint32_t>(p1 >> 32) ^ ctr[1] ^ key[0], static_cast<uint32_t>(p1),
           static_cast<uint32_t>(p0 >> 32) ^ ctr[3] ^ key[1], static_cast<uint32_t>(p0)};
    key[0] += kW0;
    key[1] += kW1;
  }
  return ctr;
}

/// A stream of uniform values in [0, 1) with 53 random bits each, two per
/// Philox block.
class TCounterUniform {
 public:
  TCounterUniform(uint32_t a, uint32_t b) : key_{a, b} {}
  /// The next value of the stream.
  double Draw() {
    if (half_ == 0) {
      block_ = Philox4x32({static_cast<uint32_t>(counter_), static_cast<uint32_t>(counter_ >> 32), 0, 0}, key_);
      ++counter_;
    }
    const uint64_t bits = (static_cast<uint64_t>(block_[2 * half_]) << 32) | block_[2 * half_ + 1];
    half_ ^= 1;
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
  }

 private:
  std::array<uint32_t, 2> key_;
  std::array<uint32_t, 4> block_{};
  uint64_t counter_ = 0;
  int half_ = 0;
};

}  // namespace tamboril
