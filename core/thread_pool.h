// thread_pool: the worker threads a command's parallel passes run on.
//
// A TThreadPool is a value its owner holds (a command's context holds one
// for the command's thread count) and passes to the code that parallelises.
// `ParallelFor(pool, n, body)` runs body(0) .. body(n - 1), each index once,
// on the pool's threads and the calling one. Indices are handed out in
// increasing order, and every body must write only what its index owns, so
// results do not depend on how many threads run them. What a body leaves
// behind besides its results is brought back to the caller as if the
// indices had run one after another on the caller's thread:
//   * the first error (lowest index) is thrown again in the caller; later
//     indices are not started once an index has failed;
//   * the floating-point flags a body raised are raised in the caller, so
//     the caller's CheckFloatingPoint() sees them.
// Bodies give no warnings and print nothing: they keep what is to be said
// beside their results, and the caller says it in order after the pass.
// A ParallelFor inside a body, or while another thread is using the same
// pool, runs its indices on the calling thread. Two pools run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tamboril {

/// The cores of the machine (>= 1).
int32_t MachineThreadCount();

class TThreadPool {
 public:
  /// A pool of n threads (the caller's included): n >= 1, or 0 for every
  /// core of the machine. A negative n throws ERangeError. The threads are
  /// started when a pass first needs them.
  explicit TThreadPool(int32_t n = 0);
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  /// The threads a pass uses (>= 1).
  int32_t Threads() const { return threads_; }

 private:
  friend void ParallelFor(TThreadPool& pool, int64_t n, const std::function<void(int64_t)>& body);
  struct TWorkers;
  int32_t threads_;
  std::unique_ptr<TWorkers> workers_;
};

/// Runs body(i) for i = 0 .. n - 1 on the pool (see the file comment).
void ParallelFor(TThreadPool& pool, int64_t n, const std::function<void(int64_t)>& body);

}  // namespace tamboril
