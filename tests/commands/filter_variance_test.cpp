// "Test varianza Ax+Br" on small models written by hand: the printed mean
// squares against the stationary variances of their filters.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "stats/distributions.h"
#include "testutil.h"

using namespace tamboril;
using testutil::Lines;

namespace {

TMatR Diag(std::vector<double> d) {
  TMatR m(static_cast<int32_t>(d.size()), static_cast<int32_t>(d.size()));
  for (size_t i = 0; i < d.size(); ++i) m.Set(static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 1), d[i]);
  return m;
}

Tf_ddp_VectDeMuestras Ramp(int32_t n, double base) {
  TVectR v(n);
  for (int32_t k = 1; k <= n; ++k) v[k] = base + k;
  return Tf_ddp_VectDeMuestras(std::move(v), 0, nullptr);
}

// Two series, order 1: fixed filter (a, b), or P per-step filters of which
// only the first is (a, b) and the others are far from it.
void WriteModel(const std::string& file, const std::vector<double>& a, const std::vector<double>& b, int32_t P) {
  const bool perStep = P > 1;
  auto m = TModeloSintetizadorCEGH::CreateEmpty(2, {"x", "y"}, 1, perStep ? P : 1, 10, 168, 2);
  for (auto& row : m.Deformers)
    for (auto& d : row) d = Ramp(10, 0);
  for (int32_t v = 1; v <= 2; ++v) {
    m.Reducer->Set(v, v, 1);
    m.nd[static_cast<size_t>(v - 1)] = 5;
    m.probs[static_cast<size_t>(v - 1)] = {0.2, 0.2, 0.2, 0.2, 0.2};
    m.ReducedNames[static_cast<size_t>(v - 1)] = v == 1 ? "x" : "y";
  }
  if (!perStep) {
    m.A = std::make_unique<TMatR>(Diag(a));
    m.B = std::make_unique<TMatR>(Diag(b));
  } else {
    for (int32_t s = 0; s < P; ++s) {
      m.As.push_back(std::make_unique<TMatR>(s == 0 ? Diag(a) : Diag({0.95, 0.95})));
      m.Bs.push_back(std::make_unique<TMatR>(s == 0 ? Diag(b) : Diag({3, 3})));
    }
  }
  m.WriteToFile(file, 8, 3);
}

std::string RunCaptured(const std::string& model, std::vector<double>* fractions = nullptr) {
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  TCommandContext ctx;
  if (fractions) ctx.Progress = [&](double f) { fractions->push_back(f); };
  TestVarianza(model, ctx);
  return capturedOut.Take();
}

}  // namespace

TEST(TestVarianza, PrintsTheStationaryVarianceOfEachSeries) {
  testutil::TempDir dir;
  // y(t+1) = a y(t) + b r(t): variance b^2 / (1 - a^2). The first filter of a
  // per-step model is the one that runs.
  struct Case {
    const char* name;
    int32_t P;
  } cases[] = {{"fixed", 1}, {"perStep", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string model = dir.file(std::string(c.name) + ".txt");
    WriteModel(model, {0.5, 0}, {1, 2}, c.P);
    std::vector<double> fractions;
    const std::string out = RunCaptured(model, &fractions);
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "#Varianza de las series sint\xC3\xA9ticas.");
    const double want[2] = {1.0 / (1 - 0.25), 4.0};
    for (int i = 0; i < 2; ++i) {
      const std::string head = "ys[" + std::to_string(i + 1) + "]: ";
      ASSERT_EQ(lines[static_cast<size_t>(i + 1)].rfind(head, 0), 0u) << lines[static_cast<size_t>(i + 1)];
      const std::string num = lines[static_cast<size_t>(i + 1)].substr(head.size());
      EXPECT_EQ(num.size(), 22u) << num;  // the default real format
      EXPECT_NEAR(std::strtod(num.c_str(), nullptr), want[i], 0.02 * want[i]);
    }
    EXPECT_GE(fractions.size(), 1u);
    EXPECT_LE(fractions.size(), 101u);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // A fresh load starts the noise from the same seed.
    EXPECT_EQ(RunCaptured(model), out);
  }
}

TEST(TestVarianza, UnreadableModelPrintsNothing) {
  testutil::TempDir dir;
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  EXPECT_THROW(TestVarianza(dir.file("missing.txt"), testutil::InDir("")), std::exception);
  EXPECT_EQ(capturedOut.Take(), "");
}

TEST(TestVarianza, CommandLineReportsOnStandardOutputOnly) {
  testutil::TempDir dir;
  WriteModel(dir.file("m.txt"), {0.3, 0.6}, {1, 1}, 1);
  const auto r = testutil::RunCli({"variance-test", "m.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, RunCaptured(dir.file("m.txt")));
  EXPECT_EQ(testutil::RunCli({"variance-test"}, dir.path()).status, 2);
}
