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

#include <Random123/philox.h>

namespace tamboril {

/// One Philox 4x32-10 block: the four 32-bit words for counter `ctr` under
/// key `key` (Random123's generator).
inline std::array<uint32_t, 4> Philox4x32(std::array<uint32_t, 4> ctr, std::array<uint32_t, 2> key) {
  const r123::Philox4x32::ctr_type c = {{ctr[0], ctr[1], ctr[2], ctr[3]}};
  const r123::Philox4x32::key_type k = {{key[0], key[1]}};
  const r123::Philox4x32::ctr_type r = r123::Philox4x32()(c, k);
  return {r[0], r[1], r[2], r[3]};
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
