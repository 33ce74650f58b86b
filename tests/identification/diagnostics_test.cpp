/*
 * Checks the text files that the least-squares estimation and the Cholesky factorisation leave for
 * diagnosis. The estimation runs with a diagnostics object bound to a temporary directory, and the
 * files found there are compared byte for byte with matrices that AccumulateCorrelations computes
 * again from the same series. MatrixFileBytes supplies the expected text through WriteMatrixFile,
 * so the layout itself is pinned only by the first test, against literal strings. The other tests
 * cover failures: a matrix without a factor, a singular system, steps without samples and a file
 * that cannot be written.
 */
#include "identification/diagnostics.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "identification/output_names.h"
#include "numeric/least_squares.h"
#include "testutil.h"
#include "text/encoding.h"
#include "text/number_format.h"

using namespace tamboril;
using testutil::Exists;
using testutil::Lines;
using testutil::M;
using testutil::ReadFile;
using testutil::TempDir;

namespace {

// ns series of length N, values in 0.5 .. 2.
std::vector<TVectR> RandomSeries(int32_t ns, int32_t N, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.5, 2.0);
  std::vector<TVectR> s(static_cast<size_t>(ns), TVectR(N));
  // The range stays far above the gap mark -1111, so gaps exist only where a test sets them.
  for (TVectR& v : s)
    for (int32_t t = 1; t <= N; ++t) v.Set(t, u(g));
  return s;
}

// The bytes WriteMatrixFile gives m, written apart.
std::string MatrixFileBytes(const TMatR& m) {
  TempDir apart;
  WriteMatrixFile(TOutputPlace(apart.path()), "m.xlt", m);
  return ReadFile(apart.file("m.xlt"));
}

}  // namespace

TEST(WriteMatrixTable, Layout) {
  TempDir dir;
  WriteMatrixFile(TOutputPlace(dir.path()), "m.xlt", M({{168, -1}}));
  EXPECT_EQ(ReadFile(dir.file("m.xlt")),
            "NFilas: \t1\tNColumnas: \t2\r\n \t1\t2\r\n1\t 1.68000000000000E+002\t-1.00000000000000E+000\r\n");
  // With no rows, the size line and the line of column numbers are still written.
  WriteMatrixFile(TOutputPlace(dir.path()), "e.xlt", TMatR(0, 2));
  EXPECT_EQ(ReadFile(dir.file("e.xlt")), "NFilas: \t0\tNColumnas: \t2\r\n \t1\t2\r\n");
}

TEST(CholeskyOrReport, WritesTheFailedFactorisation) {
  TempDir dir;
  const TOutputPlace place(dir.path());
  // Positive definite: L(1,1) = sqrt(4) = 2, so L(2,1) = 2 / 2 = 1, and no report file appears.
  const std::optional<TMatR> L = CholeskyOrReport(M({{4, 2}, {2, 3}}), place);
  ASSERT_TRUE(L.has_value());
  EXPECT_EQ(L->Get(2, 1), 1);
  EXPECT_FALSE(Exists(dir.file(kDebugCholeskyFile)));

  // The first column gives 1 and 2, then the second pivot is 1 - 2 * 2 = -3. The report therefore
  // shows the factor as it stood, with its second column still 0.
  EXPECT_FALSE(CholeskyOrReport(M({{1, 2}, {2, 1}}), place).has_value());
  EXPECT_EQ(ReadFile(dir.file(kDebugCholeskyFile)), "Matriz Original\r\n" + MatrixFileBytes(M({{1, 2}, {2, 1}})) +
                                                        "\r\nMatrz B en proceso ... ERROR\r\n" +
                                                        MatrixFileBytes(M({{1, 0}, {2, 0}})));
}

TEST(TLeastSquaresDiagnostics, MatrixOfAllSamplesBeforeTheSolve) {
  TempDir dir;
  TCommandContext notes;
  TLeastSquaresDiagnostics diagnostics(notes, TOutputPlace(dir.path()), {"a", "b"});
  const std::vector<TVectR> s = RandomSeries(2, 300, 11);
  TMatR C;
  CalcMinCuad(testutil::Pool(), s, 2, false, -1111, C, &diagnostics);
  TMatR XX, XY, YY;
  AccumulateCorrelations(testutil::Pool(), s, 2, false, -1111, true, nullptr, XX, XY, YY);
  EXPECT_EQ(ReadFile(dir.file(kMatrizXXtFile)), MatrixFileBytes(XX));

  // A singular system fails after its matrix was written.
  std::vector<TVectR> same = s;
  // Equal series give XX two equal rows, so the solve has to throw; the file must already exist by
  // then.
  same[1] = same[0];
  TempDir other;
  TCommandContext singularNotes;
  TLeastSquaresDiagnostics singular(singularNotes, TOutputPlace(other.path()), {"a", "b"});
  EXPECT_THROW(CalcMinCuad(testutil::Pool(), same, 1, false, -1111, C, &singular), Exception);
  EXPECT_TRUE(Exists(other.file(kMatrizXXtFile)));
}

TEST(TLeastSquaresDiagnostics, StepFilesHoldTheMomentsOfTheirWindows) {
  TempDir dir;
  const int32_t ns = 3, p = 2, P = 12, w = 2, nX = ns * p;
  // 243 points: 20 whole cycles of 12 and 3 points of an incomplete one.
  const std::vector<TVectR> s = RandomSeries(ns, 12 * 20 + 3, 21);
  TCommandContext notes;
  TLeastSquaresDiagnostics diagnostics(notes, TOutputPlace(dir.path()), {"s1", "s2", "s3"});
  EXPECT_EQ(CalcMinCuadPerStep(testutil::Pool(), s, p, false, -1111, P, w, true, false, &diagnostics).Failed, 0);

  std::string cov = "-\ts1-s1\ts1-s2\ts1-s3\ts2-s2\ts2-s3\ts3-s3\r\n";
  for (int32_t st = 0; st < P; ++st) {
    const TStepWindow win{st, w, P};
    TMatR XX, XY, YY;
    AccumulateCorrelations(testutil::Pool(), s, p, false, -1111, true, &win, XX, XY, YY);
    cov += std::to_string(st);
    // A row is the step number and the upper triangle of XX, row by row: with nX = 6 that is 6 * 7
    // / 2 = 21 values.
    for (int32_t i = 1; i <= nX; ++i)
      for (int32_t j = i; j <= nX; ++j) {
        cov += '\t';
        AppendReal(cov, XX.At(i, j));
      }
    cov += "\r\n";
    EXPECT_EQ(ReadFile(dir.file(StepFileName(kMxxtPrefix, st))), MatrixFileBytes(XX)) << st;
    EXPECT_EQ(ReadFile(dir.file(StepFileName(kMxxstPrefix, st))), MatrixFileBytes(XY)) << st;
    EXPECT_EQ(ReadFile(dir.file(StepFileName(kMyytPrefix, st))), MatrixFileBytes(YY)) << st;
  }
  EXPECT_EQ(ReadFile(dir.file(kCovarianzasXX0File)), cov);
}

TEST(TLeastSquaresDiagnostics, StepWithoutCorrelationsLeavesNoStaleMatrix) {
  TempDir dir;
  // w = 0: a gap at every position of step 51 leaves steps 50 and 51
  // without samples.
  std::vector<TVectR> s = RandomSeries(2, 52 * 5 + 1, 4);
  // Times 52, 104, ... 260 are step 51, as steps count from 0. With one lag, such a gap spoils the
  // pair it ends (step 50) and the pair it starts (step 51). A gap in one series is enough to drop
  // the sample.
  for (int32_t t = 52; t <= s[0].Count(); t += 52) s[0].Set(t, -1111);
  // Planted leftovers of an earlier run: the checks below pass only if the failed steps remove
  // them.
  testutil::WriteFile(dir.file("mxxt_51.xlt"), "stale");
  testutil::WriteFile(dir.file("myyt_50.xlt"), "stale");
  TCommandContext notes;
  TLeastSquaresDiagnostics diagnostics(notes, TOutputPlace(dir.path()), {"a", "b"});
  testutil::Capture err(testutil::Capture::kStderr);
  EXPECT_EQ(CalcMinCuadPerStep(testutil::Pool(), s, 1, true, -1111, 52, 0, true, false, &diagnostics).Failed, 2);
  EXPECT_EQ(err.Take(), ToDisplayText("CalcMinCuadPerStep: paso 50: CalcMinCuad: no hay muestras v\xE1lidas.\n"
                                      "CalcMinCuadPerStep: paso 51: CalcMinCuad: no hay muestras v\xE1lidas.\n"));
  for (const char* prefix : {kMxxtPrefix, kMxxstPrefix, kMyytPrefix}) {
    EXPECT_TRUE(Exists(dir.file(StepFileName(prefix, 49)))) << prefix;
    EXPECT_FALSE(Exists(dir.file(StepFileName(prefix, 50)))) << prefix;
    EXPECT_FALSE(Exists(dir.file(StepFileName(prefix, 51)))) << prefix;
  }
  const auto cov = Lines(ReadFile(dir.file(kCovarianzasXX0File)));
  // The header and 52 steps. A failed step keeps its line, holding just its number, so step st
  // stays at index st + 1.
  ASSERT_EQ(cov.size(), 53u);
  EXPECT_EQ(cov[51], "50");
  EXPECT_EQ(cov[52], "51");
}

// A step file that cannot be written ends the estimation there: the steps
// before keep their files, "covarianzas_XX0.xlt" stays as it was.
TEST(TLeastSquaresDiagnostics, UnwritableStepFileStopsTheSteps) {
  TempDir dir;
  testutil::WriteFile(dir.file(kCovarianzasXX0File), "earlier");
  // A directory with the name of the step file makes opening it for writing fail with EISDIR.
  std::filesystem::create_directory(dir.file("mxxst_2.xlt"));
  const std::vector<TVectR> s = RandomSeries(2, 4 * 30, 9);
  TCommandContext notes;
  TLeastSquaresDiagnostics diagnostics(notes, TOutputPlace(dir.path()), {"a", "b"});
  EXPECT_THROW_MSG(CalcMinCuadPerStep(testutil::Pool(), s, 1, false, -1111, 4, 1, true, false, &diagnostics), EInOutError,
                   std::string("Error de entrada/salida en \"mxxst_2.xlt\": ") + std::strerror(EISDIR));
  // Within a step the order is mxxt, mxxst, myyt: step 1 is complete, step 2 has only its first
  // file.
  EXPECT_TRUE(Exists(dir.file("myyt_1.xlt")));
  EXPECT_TRUE(Exists(dir.file("mxxt_2.xlt")));
  EXPECT_FALSE(Exists(dir.file("myyt_2.xlt")));
  EXPECT_FALSE(Exists(dir.file("mxxt_3.xlt")));
  EXPECT_EQ(ReadFile(dir.file(kCovarianzasXX0File)), "earlier");
}
