// "Predictor Niño34" on a small monthly model and series written here.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "stats/distributions.h"
#include "testutil.h"
#include "series_builder.h"
#include "text/number_format.h"

using namespace tamboril;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;

namespace {

const char* const kOut = "PronosticoNino34-0712.xlt";

// One series of NP monthly values; an order-1 model whose deformer of month
// m spans 20 + m .. 22 + m.
void WriteDataDir(const std::string& dir, int32_t NP) {
  TSeriesDeDatos s = testdata::BuildSeries({"Nino34"}, NP, 12, 730, {1982, 1, 1, 0, 0, 0}, [](int32_t, int32_t t) {
    return 21 + (t - 1) % 12 + 0.03 * ((t * 7) % 11);
  });
  s.WriteToFile(dir + "/serieNino34.txt");

  auto m = TModeloSintetizadorCEGH::CreateEmpty(1, {"Nino34"}, 1, 12, 21, 730, 1);
  for (int32_t month = 1; month <= 12; ++month) {
    TVectR d(21);
    for (int32_t k = 1; k <= 21; ++k) d[k] = 20 + month + 0.1 * (k - 1);
    m.Deformers[0][static_cast<size_t>(month - 1)] = Tf_ddp_VectDeMuestras(std::move(d), 0, nullptr);
  }
  m.A = std::make_unique<TMatR>(1, 1);
  m.A->Set(1, 1, 0.8);
  m.B = std::make_unique<TMatR>(1, 1);
  m.B->Set(1, 1, 0.6);
  m.Reducer->Set(1, 1, 1);
  m.nd[0] = 5;
  m.probs[0] = {0.2, 0.2, 0.2, 0.2, 0.2};
  m.ReducedNames[0] = "Nino34";
  m.WriteToFile(dir + "/SintCEGH-mensual-nino34-fo1.txt", 8, 3);
}

std::string F(double x) { return FormatFixed(x, 12, 4); }

}  // namespace

TEST(PredictorNino34, WritesOneRowPerTargetTime) {
  testutil::TempDir data, out;
  const int32_t NP = 20;
  WriteDataDir(data.path(), NP);
  std::vector<double> fractions;
  TCommandContext ctx(out.path());
  ctx.Progress = [&](double f) { fractions.push_back(f); };
  PredictorNino34(data.path(), ctx);
  EXPECT_LE(fractions.size(), 101u);
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

  const auto lines = Lines(ReadFile(out.file(kOut)));
  ASSERT_EQ(lines.size(), static_cast<size_t>(1 + NP + 5));
  EXPECT_EQ(lines[0], "\tvr\tvm1\tvm2\tvm3\tvm4\tvm5\tp201\tp202\tp203\tp204\tp205\tp801\tp802\tp803\tp804\tp805");
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(data.file("serieNino34.txt"));
  for (int32_t t = 1; t <= NP + 5; ++t) {
    SCOPED_TRACE(t);
    const auto f = Fields(lines[static_cast<size_t>(t)]);
    ASSERT_EQ(f.size(), 17u);
    EXPECT_EQ(f[0], std::to_string(t));
    // The observed value stops before the last point of the file.
    EXPECT_EQ(f[1], t < NP ? F(s.Series[0].Get(t)) : "");
    for (int32_t h = 1; h <= 5; ++h) {
      const std::string& mean = f[static_cast<size_t>(1 + h)];
      const std::string& lo = f[static_cast<size_t>(6 + h)];
      const std::string& hi = f[static_cast<size_t>(11 + h)];
      for (const std::string* x : {&mean, &lo, &hi}) EXPECT_EQ(x->size(), 12u);
      if (t <= h || t > NP + h) {
        // Targets no start time reaches print as zero.
        EXPECT_EQ(mean, F(0));
        EXPECT_EQ(lo, F(0));
        EXPECT_EQ(hi, F(0));
      } else {
        // Mapped back with the season of time t - 1 (k + h - 1).
        const int32_t month = (t - 2) % 12 + 1;
        const double vlo = std::strtod(lo.c_str(), nullptr), vhi = std::strtod(hi.c_str(), nullptr),
                     vm = std::strtod(mean.c_str(), nullptr);
        EXPECT_GE(vlo, 20 + month);
        EXPECT_LE(vhi, 22 + month);
        EXPECT_LT(vlo, vhi);
        EXPECT_GT(vm, vlo);
        EXPECT_LT(vm, vhi);
      }
    }
  }

  // A second run gives the same file.
  const std::string first = ReadFile(out.file(kOut));
  PredictorNino34(data.path(), testutil::InDir(out.path()));
  EXPECT_EQ(ReadFile(out.file(kOut)), first);
}

TEST(PredictorNino34, QuantilesAreElements200And800OfTheSortedEnsemble) {
  testutil::TempDir data, out;
  WriteDataDir(data.path(), 1);
  PredictorNino34(data.path(), testutil::InDir(out.path()));
  const auto lines = Lines(ReadFile(out.file(kOut)));
  // NP = 1: six data lines, none with an observed value.
  ASSERT_EQ(lines.size(), 7u);
  for (size_t t = 1; t <= 6; ++t) EXPECT_EQ(Fields(lines[t])[1], "");

  // The ensemble of start time 1, drawn as the command draws it from a
  // freshly loaded model: 1000 paths of 5 steps from the history's state.
  // (A copy of the text, so that the model is read as the command read it
  // and not from the cache the command left.)
  testutil::TempDir copy;
  testutil::WriteFile(copy.file("m.txt"), ReadFile(data.file("SintCEGH-mensual-nino34-fo1.txt")));
  auto m = TModeloSintetizadorCEGH::LoadFromFile(copy.file("m.txt"));
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(data.file("serieNino34.txt"));
  TVectR X = m.NewStateVector(), Y = m.NewOutputVector(), R = m.NewNoiseVector();
  std::vector<std::vector<double>> ens(5);
  for (int j = 0; j < 1000; ++j) {
    m.InitStateFromSeries(X, s, 1, 0);
    for (int32_t h = 1; h <= 5; ++h) {
      m.DrawNoise(R);
      m.ComputeOutput(Y, X, R, 0);
      ens[static_cast<size_t>(h - 1)].push_back(m.FromGaussian(1, h, Y.Get(1)));
      m.ShiftState(X, Y);
    }
  }
  for (int32_t h = 1; h <= 5; ++h) {
    auto& e = ens[static_cast<size_t>(h - 1)];
    std::sort(e.begin(), e.end());
    double sum = 0;
    for (double x : e) sum += x;
    const auto f = Fields(lines[static_cast<size_t>(1 + h)]);  // target time 1 + h
    EXPECT_EQ(f[static_cast<size_t>(1 + h)], F(sum / 1000)) << h;
    EXPECT_EQ(f[static_cast<size_t>(6 + h)], F(e[199])) << h;
    EXPECT_EQ(f[static_cast<size_t>(11 + h)], F(e[799])) << h;
  }
}

TEST(PredictorNino34, MissingInputsWriteNothing) {
  testutil::TempDir data, out;
  EXPECT_THROW(PredictorNino34(data.path(), testutil::InDir(out.path())), std::exception);
  EXPECT_FALSE(testutil::Exists(out.file(kOut)));
}

TEST(Nino34DataDir, GivenThenEnvironmentThenInstallation) {
  const char* old = std::getenv("TAMBORIL_NINO34_DIR");
  const std::string saved = old ? old : "";
  ::setenv("TAMBORIL_NINO34_DIR", "/from/env", 1);
  EXPECT_EQ(Nino34DataDir("/given"), "/given");
  EXPECT_EQ(Nino34DataDir(""), "/from/env");
  ::unsetenv("TAMBORIL_NINO34_DIR");
  // Run from the build tree (nothing installed): the source tree's data.
  EXPECT_EQ(Nino34DataDir(""), testutil::SourcePath("examples/nino34"));
  // So does the command line without --data-dir.
  testutil::TempDir out;
  auto r = testutil::RunCli({"-C", out.path(), "predict-nino34"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testutil::Exists(out.file(kOut)));
  if (old) ::setenv("TAMBORIL_NINO34_DIR", saved.c_str(), 1);
}

TEST(PredictorNino34, CommandLineTakesTheDataDirectory) {
  testutil::TempDir data, out;
  WriteDataDir(data.path(), 6);
  PredictorNino34(data.path(), testutil::InDir(out.path()));
  const std::string want = ReadFile(out.file(kOut));
  std::remove(out.file(kOut).c_str());
  auto r = testutil::RunCli({"-C", out.path(), "predict-nino34", "--data-dir", data.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(out.file(kOut)), want);
  // The environment setting, when no option is given.
  std::remove(out.file(kOut).c_str());
  ::setenv("TAMBORIL_NINO34_DIR", data.path().c_str(), 1);
  r = testutil::RunCli({"-C", out.path(), "predict-nino34"});
  ::unsetenv("TAMBORIL_NINO34_DIR");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(out.file(kOut)), want);
}
