// The deformer lines of a model text converted and formatted on the thread
// pool: the same values and bytes on 1, 2 and 8 threads, and the first
// failure in line order whatever the thread count.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "model/cegh_model.h"
#include "core/thread_pool.h"
#include "testutil.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::string kModel = std::string(TAMBORIL_SOURCE_DIR) + "/examples/nino34/SintCEGH-mensual-nino34-fo1.txt";

// Every deformer value as bits, in series, step and point order.
std::vector<uint64_t> DeformerBits(const TModeloSintetizadorCEGH& m) {
  std::vector<uint64_t> bits;
  for (const auto& series : m.Deformers)
    for (const auto& step : series)
      for (int32_t k = 1; k <= step.Count(); ++k) {
        uint64_t b;
        const double x = step.Samples()[k];
        std::memcpy(&b, &x, sizeof b);
        bits.push_back(b);
      }
  return bits;
}

// The message of loading `text` (written to a fresh file, so no cache is
// read) on `threads` threads, or "" with the values in `bits`.
std::string LoadText(const std::string& text, int32_t threads, std::vector<uint64_t>* bits = nullptr) {
  TempDir dir;
  WriteFile(dir.file("m.txt"), text);
  TCommandContext ctx;
  ctx.Threads = threads;
  try {
    const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("m.txt"), ctx);
    if (bits) *bits = DeformerBits(m);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// `text` with the value after "paso: \t<step>\t" on the given occurrence
// of that step replaced by `value`.
std::string Damage(std::string text, int step, const std::string& value) {
  const std::string at = "paso: \t" + std::to_string(step) + "\t";
  const size_t p = text.find(at);
  EXPECT_NE(p, std::string::npos);
  const size_t v = p + at.size();
  const size_t end = text.find('\t', v);
  return text.replace(v, end - v, value);
}

TEST(CeghModelReaderParallel, SameValuesAndFirstFailureOnAnyThreadCount) {
  const std::string text = ReadFile(kModel);
  std::vector<uint64_t> one;
  ASSERT_EQ(LoadText(text, 1, &one), "");
  ASSERT_EQ(one.size(), 12u * 200u);
  for (int32_t threads : {2, 8}) {
    std::vector<uint64_t> many;
    ASSERT_EQ(LoadText(text, threads, &many), "") << threads;
    EXPECT_EQ(many, one) << threads;
  }
  // An expression is a value like any other; "SQRT(4)" is 2.
  std::vector<uint64_t> expr;
  ASSERT_EQ(LoadText(Damage(text, 11, "SQRT(4)"), 8, &expr), "");
  EXPECT_EQ(expr.size(), one.size());
  EXPECT_NE(expr, one);
  // Two damaged steps: the earlier one is reported.
  const std::string damaged = Damage(Damage(text, 10, "BAD_LATER"), 4, "BAD_FIRST");
  const std::string first = LoadText(damaged, 1);
  EXPECT_NE(first.find("BAD_FIRST"), std::string::npos) << first;
  for (int32_t threads : {2, 8}) EXPECT_EQ(LoadText(damaged, threads), first) << threads;
}

TEST(CeghModelReaderParallel, WrittenTheSameOnAnyThreadCount) {
  // A model of 40 steps, so that its steps' lines make several buffers.
  TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(kModel);
  auto& steps = m.Deformers[0];
  const size_t original = steps.size();
  steps.reserve(40);
  while (steps.size() < 40)
    steps.emplace_back(TVectR::CreateCopy(steps[steps.size() % original].Samples()), 0, nullptr);
  m.NPP = 40;
  TempDir dir;
  std::string one;
  for (int32_t threads : {1, 2, 8}) {
    TThreadPool pool(threads);
    m.WriteToFile(TOutputPlace(), dir.file("w.txt"), 8, 3, pool);
    const std::string bytes = ReadFile(dir.file("w.txt"));
    if (threads == 1) one = bytes;
    EXPECT_EQ(bytes, one) << threads;
  }
  // Step 40's line, in its place.
  EXPECT_NE(one.find("\r\npaso: \t39\t"), std::string::npos);
  EXPECT_NE(one.find("\r\npaso: \t40\t"), std::string::npos);
  EXPECT_LT(one.find("paso: \t39\t"), one.find("paso: \t40\t"));
  // Read back: the same deformers.
  const TModeloSintetizadorCEGH back = TModeloSintetizadorCEGH::LoadFromFile(dir.file("w.txt"));
  EXPECT_EQ(back.Deformers[0].size(), 40u);
}

}  // namespace
