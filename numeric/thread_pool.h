// thread_pool: the worker threads the numeric passes share.
//
// `ParallelFor(n, body)` runs body(0) .. body(n - 1), each index once, on the
// pool's threads and the calling one. Indices are handed out in increasing
// order, and every body must write only what its index owns, so results do
// not depend on how many threads run them. What a body leaves behind
// besides its results is brought back to the caller as if the indices had
// run one after another on the caller's thread:
//   * the first error (lowest index) is thrown again in the caller; later
//     indices are not started once an index has failed;
//   * the floating-point flags a body raised are raised in the caller, so
//     the caller's CheckFloatingPoint() sees them;
//   * the warnings a body gave are given again in the caller, in index
//     order.
// A ParallelFor inside a body, or while another thread is using the pool,
// runs its indices on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace tamboril {

/// Threads the passes use: n >= 1, or 0 for every core of the machine.
void SetThreadCount(int32_t n);
/// The threads the passes use now (>= 1).
int32_t ThreadCount();
/// The cores of the machine (>= 1).
int32_t MachineThreadCount();

/// Sets the thread count while it lives and restores the previous one.
class TThreadCountScope {
 public:
  explicit TThreadCountScope(int32_t n);
  ~TThreadCountScope();
  TThreadCountScope(const TThreadCountScope&) = delete;
  TThreadCountScope& operator=(const TThreadCountScope&) = delete;

 private:
  int32_t previous_;
};

/// Runs body(i) for i = 0 .. n - 1 (see the file comment).
void ParallelFor(int64_t n, const std::function<void(int64_t)>& body);

}  // namespace tamboril
