#include "core/thread_pool.h"

#include <atomic>
#include <cfenv>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "testutil.h"
#include <chrono>

using namespace tamboril;

namespace {

volatile double g_zero = 0;

}  // namespace

TEST(ParallelFor, EveryIndexOnceWhateverTheThreadCount) {
  for (int32_t threads : {1, 2, 8, 64}) {
    TThreadPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    std::vector<std::atomic<int>> hits(1000);
    ParallelFor(pool, 1000, [&](int64_t i) {
      hits[static_cast<size_t>(i)]++;
      // A pass inside a pass runs on the calling thread.
      ParallelFor(pool, 3, [&](int64_t) { hits[static_cast<size_t>(i)] += 10; });
    });
    for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 31) << threads << " " << i;
  }
  EXPECT_EQ(TThreadPool(0).Threads(), MachineThreadCount());
  EXPECT_THROW(TThreadPool(-1), ERangeError);
}

// Two pools are two sets of threads: passes on both at once each run on
// their own threads, neither falls back to its caller's thread alone.
TEST(ParallelFor, TwoPoolsRunAtOnce) {
  TThreadPool a(4), b(4);
  std::atomic<int> inside{0}, most{0};
  auto pass = [&](TThreadPool& pool) {
    ParallelFor(pool, 64, [&](int64_t) {
      const int now = ++inside;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      --inside;
    });
  };
  std::thread other([&] { pass(b); });
  pass(a);
  other.join();
  EXPECT_GT(most.load(), 4);
}

// What the indices leave besides their results comes back as from a run
// one after another: the first failure and the floating-point flags.
TEST(ParallelFor, FailuresAndFlagsComeBackInIndexOrder) {
  TThreadPool pool(8);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::atomic<int>> ran(200);
    EXPECT_THROW_MSG(ParallelFor(pool, 200,
                                 [&](int64_t i) {
                                   ran[static_cast<size_t>(i)]++;
                                   if (i == 57 || i == 58 || i == 150) throw Exception("fallo " + std::to_string(i));
                                   if (i == 199) std::this_thread::yield();
                                 }), Exception,
                     "fallo 57");
    // Every index before the failing one ran.
    for (size_t i = 0; i < 57; ++i) ASSERT_EQ(ran[i].load(), 1) << i;
  }

  ClearFloatingPoint();
  ParallelFor(pool, 64, [](int64_t i) {
    if (i == 33) {
      volatile double x = 1.0 / g_zero;
      (void)x;
    }
  });
  EXPECT_THROW_MSG(CheckFloatingPoint(), EMathError, "Division by zero");
  // The caller's own flags survive a pass.
  volatile double y = 1.0 / g_zero;
  (void)y;
  ParallelFor(pool, 64, [](int64_t) {});
  EXPECT_THROW_MSG(CheckFloatingPoint(), EMathError, "Division by zero");
}
