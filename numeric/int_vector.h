// int_vector: the integer vector TVectE, twin of TVectR.
#pragma once

#include <cstdint>
#include <vector>

#include "core/errors.h"

namespace tamboril {

class TVectE {
 public:
  /// n elements, all 0.
  explicit TVectE(int32_t n = 0) : n_(n < 0 ? 0 : n), v_(static_cast<size_t>(n_) + 1, 0) {}
  int32_t Count() const { return n_; }
  int32_t Get(int32_t i) const { CheckIndex(i, n_); return v_[i]; }
  /// element i += a; 32-bit overflow throws EIntOverflow.
  void Add(int32_t i, int32_t a) { CheckIndex(i, n_); v_[i] = CheckedAdd(v_[i], a); }
  void Zero() { for (int32_t i = 1; i <= n_; ++i) v_[i] = 0; }

 private:
  int32_t n_;
  std::vector<int32_t> v_;
};

}  // namespace tamboril
