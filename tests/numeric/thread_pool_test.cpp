#include "numeric/thread_pool.h"

#include <atomic>
#include <cfenv>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "testutil.h"
#include "text/report.h"

using namespace tamboril;

namespace {

volatile double g_zero = 0;

}  // namespace

TEST(ParallelFor, EveryIndexOnceWhateverTheThreadCount) {
  for (int32_t threads : {1, 2, 8, 64}) {
    const TThreadCountScope scope(threads);
    EXPECT_EQ(ThreadCount(), threads);
    std::vector<std::atomic<int>> hits(1000);
    ParallelFor(1000, [&](int64_t i) {
      hits[static_cast<size_t>(i)]++;
      // A pass inside a pass runs on the calling thread.
      ParallelFor(3, [&](int64_t) { hits[static_cast<size_t>(i)] += 10; });
    });
    for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 31) << threads << " " << i;
  }
  const TThreadCountScope all(0);
  EXPECT_EQ(ThreadCount(), MachineThreadCount());
  EXPECT_THROW(SetThreadCount(-1), ERangeError);
}

// What the indices leave besides their results comes back as from a run
// one after another: the first failure, the warnings up to it in index
// order, and the floating-point flags.
TEST(ParallelFor, FailuresWarningsAndFlagsComeBackInIndexOrder) {
  const TThreadCountScope scope(8);
  for (int round = 0; round < 20; ++round) {
    TWarningCollector warnings;
    EXPECT_THROW_MSG(ParallelFor(200,
                                 [](int64_t i) {
                                   if (i % 10 == 0) Warning("w" + std::to_string(i));
                                   if (i == 57 || i == 58 || i == 150) throw Exception("fallo " + std::to_string(i));
                                   if (i == 199) std::this_thread::yield();
                                 }), Exception,
                     "fallo 57");
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{"w0", "w10", "w20", "w30", "w40", "w50"}));
  }

  ClearFloatingPoint();
  ParallelFor(64, [](int64_t i) {
    if (i == 33) {
      volatile double x = 1.0 / g_zero;
      (void)x;
    }
  });
  EXPECT_THROW_MSG(CheckFloatingPoint(), EMathError, "Division by zero");
  // The caller's own flags survive a pass.
  volatile double y = 1.0 / g_zero;
  (void)y;
  ParallelFor(64, [](int64_t) {});
  EXPECT_THROW_MSG(CheckFloatingPoint(), EMathError, "Division by zero");
}
