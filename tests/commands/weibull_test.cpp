// "weibullizator.xlt": a Weibull fit per series and step of a stored model.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "testutil.h"

namespace tamboril {
namespace {

using M = TModeloSintetizadorCEGH;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

// Shape and scale whose plotting-position quantiles make the deforming
// function of series i (0-based) at step j (0-based).
double ShapeOf(int i, int j) { return 1.5 + i + 0.01 * j; }
// Shape and scale both move with series and step, so a fit written to the wrong row fails the
// comparison: series 0, step 10 has the scale of series 1, step 0 (3), but shape 1.6 against 2.5.
double ScaleOf(int i, int j) { return 2 + 0.1 * j + i; }

// A model with two series and `steps` steps whose deforming functions are
// Weibull quantiles; `bad` (series, step, value) plants one point.
void WriteModel(const std::string& file, int steps, int badSeries = -1, int badStep = -1, double badValue = 0) {
  const int nss = 2, npfd = 20;
  M m = M::CreateEmpty(nss, {"Caudal", "Lluvia"}, 1, steps, npfd, 168, 1);
  for (int i = 0; i < nss; ++i)
    for (int j = 0; j < steps; ++j) {
      TVectR v(npfd);
      // The plotting position (k - 0.5) / 20 runs from 0.025 to 0.975, so the logarithm never
      // meets 0 and the points are positive and ascending.
      for (int k = 1; k <= npfd; ++k)
        v[k] = ScaleOf(i, j) * std::pow(-std::log(1 - (k - 0.5) / npfd), 1 / ShapeOf(i, j));
      // The planted value replaces the smallest quantile, so a value <= 0 is also the least of its
      // step, the one the error message quotes. The default indices of -1 match no step.
      if (i == badSeries && j == badStep) v[1] = badValue;
      m.Deformers[static_cast<size_t>(i)][static_cast<size_t>(j)] = Tf_ddp_VectDeMuestras(std::move(v), 0, nullptr);
    }
  // A and B are allocated here before their entries are set; Reducer is used as CreateEmpty leaves
  // it.
  m.A = std::make_unique<TMatR>(nss, nss);
  m.B = std::make_unique<TMatR>(nss, nss);
  m.A->Set(1, 1, 0.5);
  m.A->Set(2, 2, 0.25);
  m.B->Set(1, 1, 1);
  m.B->Set(2, 2, 1);
  m.Reducer->Set(1, 1, 1);
  // nd gives the length of the list in probs: three weights, 0.25 + 0.5 + 0.25 = 1.
  m.nd = {3};
  m.probs = {{0.25, 0.5, 0.25}};
  m.ReducedNames = {"X1"};
  // Twelve decimals keep the points close enough for a fit to 1e-8.
  m.WriteToFile(file, 20, 12);
}

TEST(Weibullizar, OneFitPerSeriesAndStep) {
  // Model and output directories differ, so the last check can show that the table goes to the
  // context's directory and not beside the model.
  TempDir dir, out;
  const std::string modelo = dir.file("modelo.txt");
  WriteModel(modelo, 52);
  Weibullizar(modelo, testutil::InDir(out.path()));
  const auto lines = Lines(ReadFile(out.file("weibullizator.xlt")));
  // One header line, then for each series a blank line, a title, the column heads and 52 rows: 111
  // lines, with the blocks starting at 1 and 56.
  ASSERT_EQ(lines.size(), 1u + 2u * (3u + 52u));
  EXPECT_EQ(lines[0], "CEGH:\t" + modelo);  // the name as given
  const char* names[] = {"Caudal", "Lluvia"};
  for (int i = 0; i < 2; ++i) {
    const size_t base = 1 + static_cast<size_t>(i) * 55;
    EXPECT_EQ(lines[base], "");
    EXPECT_EQ(lines[base + 1], std::string("serie: ") + names[i]);
    EXPECT_EQ(lines[base + 2], "j\tk\tlambda");
    for (int j = 0; j < 52; ++j) {
      const auto f = Fields(lines[base + 3 + j]);
      ASSERT_EQ(f.size(), 3u);
      EXPECT_EQ(f[0], std::to_string(j + 1));
      // The shape column is exactly 22 characters wide; atof skips any leading blanks.
      ASSERT_EQ(f[1].size(), 22u);
      EXPECT_NEAR(std::atof(f[1].c_str()), ShapeOf(i, j), 1e-8) << i << "," << j;
      EXPECT_NEAR(std::atof(f[2].c_str()), ScaleOf(i, j), 1e-8) << i << "," << j;
    }
  }
  EXPECT_FALSE(testutil::Exists(dir.file("weibullizator.xlt")));
}

TEST(Weibullizar, FailuresNameTheSeriesAndStepAndKeepTheEarlierFile) {
  struct Case {
    double bad;
    const char* least;
  } cases[] = {{0, "0"}, {-1, "-1"}, {-1111, "-1111"}};
  for (const Case& c : cases) {
    TempDir dir;
    WriteModel(dir.file("bueno.txt"), 4);
    // A successful run comes first, so that there is a table whose bytes the failing run must
    // leave alone.
    Weibullizar(dir.file("bueno.txt"), testutil::InDir(dir.path()));
    const std::string good = ReadFile(dir.file("weibullizator.xlt"));
    // Series 2, step 3 has a point <= 0.
    WriteModel(dir.file("m.txt"), 4, 1, 2, c.bad);
    EXPECT_THROW_MSG(Weibullizar(dir.file("m.txt"), testutil::InDir(dir.path())), Exception,
                     std::string("Weibullizar: la serie 2 (Lluvia), paso 3, tiene valores <= 0 (el menor es ") +
                         c.least + "); la distribuci\xF3n de Weibull no se ajusta a ellos.");
    EXPECT_EQ(ReadFile(dir.file("weibullizator.xlt")), good);
    // The failed run must not leave a temporary file behind either.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  TempDir dir;
  EXPECT_THROW(Weibullizar(dir.file("no-existe.txt"), testutil::InDir(dir.path())), std::exception);
  EXPECT_FALSE(testutil::Exists(dir.file("weibullizator.xlt")));
}

TEST(Weibullizar, CommandLineAndTheEarlierConfiguration) {
  TempDir dir;
  WriteModel(dir.file("m.txt"), 3);
  auto r = testutil::RunCli({"weibull", "m.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lines(ReadFile(dir.file("weibullizator.xlt"))).size(), 1u + 2u * (3u + 3u));
  // A missing model argument is a usage error, status 2.
  EXPECT_EQ(testutil::RunCli({"weibull"}, dir.path()).status, 2);

  // The earlier command line has no Weibull re-fitting.
  const std::string earlier = std::string(TAMBORIL_BINARY_DIR) + "/cli/tamboril-cli-earlier";
  struct stat st;
  // The skip leaves the test here, after the checks of the current command line have run.
  if (::stat(earlier.c_str(), &st) != 0) GTEST_SKIP() << "no earlier configuration built";
  const std::string cmd = "cd '" + dir.path() + "' && '" + earlier + "' weibull m.txt >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // system() returns a wait status, not the exit code: on Linux an exit code of 2 arrives as 512,
  // hence the macros.
  EXPECT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
}

}  // namespace
}  // namespace tamboril
