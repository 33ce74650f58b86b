// The identifications: the model they write (read back from its file), the
// derived ESHY series, the diagnostic tables and the bad inputs.
#include "identification/identification.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "identification/diagnostics.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "numeric/least_squares.h"
#include "testutil.h"
#include "text/number_format.h"

namespace tamboril {
namespace {

namespace fs = std::filesystem;
using testutil::Exists;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

// Deterministic noise in (-0.5, 0.5) (a linear congruential generator, so
// the data do not depend on the program's own random sources).
struct TNoise {
  // Unsigned arithmetic wraps modulo 2^64, and that wrap is the generator's modulus, so overflow
  // here is intended and well defined.
  uint64_t state;
  // The added 1 keeps seed 0 from starting at zero: it gives state 1, and seed 1 gives 2654435762.
  explicit TNoise(uint64_t seed) : state(seed * 2654435761u + 1) {}
  double Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Dropping 11 bits leaves 53, as many as a double holds exactly. The divisor is 2^53, so the
    // quotient lies in [0, 1) before 0.5 is taken off.
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  }
};

// ns correlated AR(1) series with a seasonal cycle of P points.
TSeriesDeDatos MakeSeries(int32_t ns, int32_t P, int32_t cycles, uint64_t seed = 1) {
  TSeriesDeDatos s;
  s.FormatVersion = 2;
  s.NSeries = ns;
  s.StartDate = {1980, 1, 1, 0, 0, 0};
  // Every P other than 12 gets 168 hours, including the single-season data of CollinearTargets.
  // The weekly test expects this 168 again as the model's DurPasoSorteo.
  s.HoursBetweenSamples = P == 12 ? 730 : 168;
  s.NPoints = P * cycles;
  s.PointsPerCycle = P;
  TNoise noise(seed);
  std::vector<double> state(static_cast<size_t>(ns), 0);
  for (int32_t i = 1; i <= ns; ++i) {
    s.Names.push_back("X" + std::to_string(i));
    s.SeriesTypes.push_back(TIPO_SERIE::SALIDA);
    s.Series.emplace_back(s.NPoints);
  }
  for (int32_t j = 1; j <= s.NPoints; ++j) {
    // One draw per step is shared by the series and correlates them; each series then adds a draw
    // of its own, without which all the states would be equal and the residual covariance
    // singular. The order of the draws is part of the data: another ns or another order gives
    // different values from the same seed.
    const double common = noise.Next();
    for (int32_t i = 0; i < ns; ++i) {
      // The two draws add up to at most 1 in size, so the state stays within 1 / (1 - 0.7), about
      // 3.3. Series X1 therefore stays between about 35 and 65, far from the gap marker -1111.
      state[static_cast<size_t>(i)] = 0.7 * state[static_cast<size_t>(i)] + common + noise.Next();
      s.Series[static_cast<size_t>(i)][j] =
          50 + 10 * i + 5 * std::sin(6.283185307179586 * j / P) + 3 * state[static_cast<size_t>(i)];
    }
  }
  return s;
}

// The defaults, with every table and model written into `dir`.
TIdentificationValues DefaultsIn(const TempDir& dir) {
  TIdentificationValues q;
  q.Output = TOutputPlace(dir.path());
  return q;
}

// The comparison is exact, with no tolerance. A wrong size ends this helper and not the calling
// test, since ASSERT_EQ returns just from the function it stands in.
void ExpectIdentity(const TMatR& m, int32_t n) {
  ASSERT_EQ(m.RowCount(), n);
  ASSERT_EQ(m.ColCount(), n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) EXPECT_EQ(m.Get(i, j), i == j ? 1.0 : 0.0) << i << "," << j;
}

TEST(IdentifyFixedFilter, TwoWeeklySeriesWithTheDefaults) {
  TempDir dir;
  TSeriesDeDatos s = MakeSeries(2, 52, 20);
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  // The call normalises s.Series in place, and the covariance recomputed below depends on that:
  // freshly made series would give another C.
  const double unexplained = IdentifyFixedFilter(testutil::InDir(""), s, DefaultsIn(dir));
  const std::vector<std::string> out = Lines(capturedOut.Take());
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].substr(0, 17), " varianza xg(2): ");
  for (const char* f : {"series_gaussianas.xlt", "Matriz_XXt.xlt", "btb.xlt", "SintetizadorCEGH.txt"})
    EXPECT_TRUE(Exists(dir.file(f))) << f;

  // The returned value is the mean diagonal of the residual covariance of
  // the normalised series (which the identification leaves in place).
  TMatR C;
  // The same least-squares fit is repeated at order 1, with -1111 marking the gaps, to get a C
  // that does not come from the identification's own files.
  CalcMinCuad(testutil::Pool(), s.Series, 1, true, -1111, C);
  EXPECT_DOUBLE_EQ(unexplained, (C.Get(1, 1) + C.Get(2, 2)) / 2);
  // Writing C with the same writer lets the two tables be compared as text, so both the values and
  // their format must agree.
  WriteMatrixFile(TOutputPlace(dir.path()), "btb_again.xlt", C);
  EXPECT_EQ(ReadFile(dir.file("btb.xlt")), ReadFile(dir.file("btb_again.xlt")));

  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("SintetizadorCEGH.txt"));
  ASSERT_TRUE(m.A && m.B);
  EXPECT_EQ(m.A->RowCount(), 2);
  EXPECT_EQ(m.A->ColCount(), 2);
  ASSERT_EQ(m.B->RowCount(), 2);
  ASSERT_EQ(m.B->ColCount(), 2);
  // The default noise matrix is a lower triangular Cholesky factor, hence the exact zero above the
  // diagonal and the positive first pivot.
  EXPECT_EQ(m.B->Get(1, 2), 0.0);
  EXPECT_GT(m.B->Get(1, 1), 0.0);
  // B Bt reproduces C.
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j)
      EXPECT_NEAR(m.B->Get(i, 1) * m.B->Get(j, 1) + m.B->Get(i, 2) * m.B->Get(j, 2), C.Get(i, j), 1e-12);
  ExpectIdentity(*m.Reducer, 2);
  EXPECT_EQ(m.ReducedNames, (TDAofString{"X1", "X2"}));
  // There is one entry per reduced variable, each with five equally likely classes: 5 times 0.2
  // makes 1.
  ASSERT_EQ(m.nd, (TDAofNInt{5, 5}));
  for (const auto& pr : m.probs) EXPECT_EQ(pr, TDAofNReal(5, 0.2));
  ASSERT_EQ(m.Deformers.size(), 2u);
  for (const auto& row : m.Deformers) {
    // Each series has a deformer for each of the 52 points of the cycle.
    ASSERT_EQ(row.size(), 52u);
    for (const auto& d : row) EXPECT_EQ(d.Count(), 200);
  }
  EXPECT_EQ(m.DurPasoSorteo, 168);
}

TEST(IdentifyFixedFilter, OrderTwoNamesAndIdentityReducer) {
  TempDir dir;
  TSeriesDeDatos s = MakeSeries(2, 52, 15);
  TIdentificationValues q = DefaultsIn(dir);
  q.Order = 2;
  // Set here, the step replaces the 168 hours that the series carry, and the model must record 24.
  q.HoursBetweenSamples = 24;
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  IdentifyFixedFilter(testutil::InDir(""), s, q);
  capturedOut.Take();
  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("SintetizadorCEGH.txt"));
  EXPECT_EQ(m.Order, 2);
  // At order 2 the filter has one column per series and lag, 2 * 2 = 4. The reduced names run
  // through the series first and the suffix second, and the reducer grows to the same width.
  EXPECT_EQ(m.A->ColCount(), 4);
  EXPECT_EQ(m.ReducedNames, (TDAofString{"X1_1", "X2_1", "X1_2", "X2_2"}));
  ExpectIdentity(*m.Reducer, 4);
  EXPECT_EQ(m.DurPasoSorteo, 24);
}

// Each noise method leaves its own traces: method 1 reports its iterations and writes
// descuadre.xlt, method 2 gives a lower triangular B, and neither writes the btb.xlt of the
// default method. The width of B is left open for method 1.
TEST(IdentifyFixedFilter, NoiseMethodsOneAndTwo) {
  for (int32_t method : {1, 2}) {
    TempDir dir;
    TSeriesDeDatos s = MakeSeries(2, 52, 10);
    TIdentificationValues q = DefaultsIn(dir);
    q.BMethod = method;
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    IdentifyFixedFilter(testutil::InDir(""), s, q);
    const std::string out = capturedOut.Take();
    EXPECT_EQ(Exists(dir.file("descuadre.xlt")), method == 1);
    EXPECT_FALSE(Exists(dir.file("btb.xlt")));
    if (method == 1) {
      EXPECT_NE(out.find("niter: "), std::string::npos);
    }
    const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("SintetizadorCEGH.txt"));
    ASSERT_EQ(m.B->RowCount(), 2);
    if (method == 2) {
      ASSERT_EQ(m.B->ColCount(), 2);
      EXPECT_EQ(m.B->Get(1, 2), 0.0);
    }
  }
}

TEST(IdentifyVariableFilter, MonthlyData) {
  TempDir dir;
  TSeriesDeDatos s = MakeSeries(2, 12, 40);
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  const double unexplained = IdentifyVariableFilter(testutil::InDir(""), s, DefaultsIn(dir));
  capturedOut.Take();
  EXPECT_GT(unexplained, 0);
  EXPECT_LT(unexplained, 1);
  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("SintetizadorCEGH_mc.txt"));
  // The variable filter keeps one A and one B per season in As and Bs, so the single matrix A
  // stays unset.
  EXPECT_FALSE(m.A);
  ASSERT_EQ(m.As.size(), 12u);
  ASSERT_EQ(m.Bs.size(), 12u);
  ExpectIdentity(*m.Reducer, 2);

  for (const char* name : {"matricesA.xlt", "matricesB.xlt"}) {
    std::vector<std::string> pasos;
    for (const std::string& l : Lines(ReadFile(dir.file(name))))
      if (l.rfind("paso: ", 0) == 0) pasos.push_back(l);
    ASSERT_EQ(pasos.size(), 12u) << name;
    // The steps are numbered from 0 in the files, while points and matrix indices count from 1.
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(pasos[static_cast<size_t>(k)], "paso: \t" + std::to_string(k));
  }
  const std::vector<std::string> mab = Lines(ReadFile(dir.file("mab.xlt")));
  // One heading line and twelve seasons.
  ASSERT_EQ(mab.size(), 13u);
  EXPECT_EQ(mab[0], "\tX1-X1\tX1-X2\tX2-X1\tX2-X2\t|\tX1-R_X1\tX1-R_X2\tX2-R_X1\tX2-R_X2");
  for (int32_t k = 0; k < 12; ++k) {
    // A row has 1 + 4 + 1 + 4 = 10 fields: the step, A row by row in 1 to 4, the bar in 5, and B
    // row by row in 6 to 9. So field 2 is A(1,2) and field 8 is B(2,1).
    const std::vector<std::string> f = Fields(mab[static_cast<size_t>(k + 1)]);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[0], std::to_string(k));
    EXPECT_EQ(f[5], "|");
    // The row holds A_k row by row, as in the model.
    EXPECT_NEAR(std::stod(f[2]), m.As[static_cast<size_t>(k)]->Get(1, 2), 1e-13);
    EXPECT_NEAR(std::stod(f[8]), m.Bs[static_cast<size_t>(k)]->Get(2, 1), 1e-13);
  }
}

TEST(IdentifyVariableFilter, SingularSeasonsStopBeforeTheModel) {
  TempDir dir;
  TSeriesDeDatos s = MakeSeries(2, 12, 20);
  // Equal series give the regression two equal columns, so the system of every season is singular.
  s.Series[1] = s.Series[0];
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  EXPECT_THROW_MSG(IdentifyVariableFilter(testutil::InDir(""), s, DefaultsIn(dir)), Exception,
                   "Filtro variable: el sistema del paso 0 no es invertible (ver matricesA.xlt)");
  capturedOut.Take();
  EXPECT_FALSE(Exists(dir.file("SintetizadorCEGH_mc.txt")));
  const std::string a = ReadFile(dir.file("matricesA.xlt"));
  int count = 0;
  // The error names step 0, yet all twelve seasons must be marked: the tables are completed before
  // the exception is thrown, so that the user can see each failing season.
  for (const std::string& l : Lines(a)) count += l == "SISTEMA NO INVERTIBLE";
  EXPECT_EQ(count, 12);
  const std::vector<std::string> mab = Lines(ReadFile(dir.file("mab.xlt")));
  ASSERT_EQ(mab.size(), 13u);
  EXPECT_EQ(mab[5], "4");
}

TEST(LikeESHY, DerivedSeries) {
  TSeriesDeDatos s3 = MakeSeries(3, 52, 2);
  auto c = [&](const TSeriesDeDatos& s, int32_t k, bool third) {
    // The sum is kept in long double and rounded to double once at the end, because the checks
    // with ASSERT_EQ below compare exactly and another order of rounding could change the last
    // bit.
    const long double v = 0.62739306L * s.Series[0].Get(k) + 0.24865988L * s.Series[1].Get(k) +
                          (third ? (0.12394705L * s.Series[2].Get(k)) * 2 : 0.0L);
    return static_cast<double>(v);
  };
  {
    // Appending changes its argument, so each block works on a copy and s3 stays as the source of
    // the expected values.
    TSeriesDeDatos s = s3;
    AppendLikeESHYSeries(s, 1);
    ASSERT_EQ(s.NSeries, 4);
    EXPECT_EQ(s.Names.back(), "H_1");
    EXPECT_EQ(s.SeriesTypes.back(), TIPO_SERIE::ENTRADA);
    for (int32_t k = 1; k <= s.NPoints; ++k) ASSERT_EQ(s.Series[3].Get(k), c(s3, k, true)) << k;
  }
  {
    TSeriesDeDatos s = s3;
    AppendLikeESHYSeries(s, 3);
    EXPECT_EQ(s.Names.back(), "H_3");
    const TVectR& d = s.Series[3];
    // The derived series is the mean of the last three combined values. At the start the window is
    // shorter and the divisor shrinks with it: point 1 stands alone, point 2 is divided by 2, and
    // from point 3 on by 3.
    EXPECT_EQ(d.Get(1), c(s3, 1, true));
    EXPECT_DOUBLE_EQ(d.Get(2), (c(s3, 1, true) + c(s3, 2, true)) / 2);
    for (int32_t k = 3; k <= s.NPoints; ++k)
      ASSERT_DOUBLE_EQ(d.Get(k), (c(s3, k - 2, true) + c(s3, k - 1, true) + c(s3, k, true)) / 3) << k;
  }
  {
    // Two series: the third term reads the new series itself, still zero.
    TSeriesDeDatos s = MakeSeries(2, 52, 1);
    const TSeriesDeDatos orig = s;
    AppendLikeESHYSeries(s, 1);
    for (int32_t k = 1; k <= s.NPoints; ++k) ASSERT_EQ(s.Series[2].Get(k), c(orig, k, false));
  }
  // With one series the second term has nothing to read, which must end in a range error.
  TSeriesDeDatos one = MakeSeries(1, 52, 1);
  EXPECT_THROW_MSG(AppendLikeESHYSeries(one, 1), ERangeError, "Range check error");
}

TEST(LikeESHY, ReducerFollowsTheDerivedSeries) {
  for (int32_t p : {1, 2}) {
    TempDir dir;
    TSeriesDeDatos s = MakeSeries(3, 52, 12);
    AppendLikeESHYSeries(s, 2);
    TIdentificationValues q = DefaultsIn(dir);
    q.Order = p;
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    const double v = IdentifyLikeESHY(testutil::InDir(""), s, q, "modelo.txt");
    capturedOut.Take();
    EXPECT_GT(v, 0);
    const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("modelo.txt"));
    ASSERT_EQ(m.nVE, 1);
    ASSERT_EQ(m.Reducer->RowCount(), 1);
    // The single reduced variable is a combination of the whole state, four series per lag: 4
    // columns at order 1 and 8 at order 2.
    ASSERT_EQ(m.Reducer->ColCount(), 4 * p);
    // The reducer row is column 4 of A, the derived series' column, scaled to length 1. Squares
    // are compared, so the sign of the row is left open.
    double norm2 = 0;
    for (int32_t c = 1; c <= 4; ++c) {
      norm2 += m.Reducer->Get(1, c) * m.Reducer->Get(1, c);
      // Column 4 of A, scaled (the file keeps 4 decimals).
      EXPECT_NEAR(m.Reducer->Get(1, c) * m.Reducer->Get(1, c),
                  m.A->Get(c, 4) * m.A->Get(c, 4) /
                      (m.A->Get(1, 4) * m.A->Get(1, 4) + m.A->Get(2, 4) * m.A->Get(2, 4) +
                       m.A->Get(3, 4) * m.A->Get(3, 4) + m.A->Get(4, 4) * m.A->Get(4, 4)),
                  1e-3);
    }
    EXPECT_NEAR(norm2, 1, 1e-3);
    // The older lag takes no part in the reduction: columns 5 to 8 are zero at order 2, and at
    // order 1 the loop is empty.
    for (int32_t c = 5; c <= 4 * p; ++c) EXPECT_EQ(m.Reducer->Get(1, c), 0.0);
    EXPECT_EQ(m.ReducedNames, (TDAofString{p == 1 ? "H_2" : "H_2_2"}));
    EXPECT_EQ(m.nd, (TDAofNInt{5}));
    // The derived variable has five unequal classes, unlike the 0.2 each of the plain
    // identification; they still add up to 1.
    EXPECT_EQ(m.probs[0], (TDAofNReal{0.06, 0.09, 0.2, 0.3, 0.35}));
  }
}

TEST(Identify, BadInputs) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(TSeriesDeDatos&, TIdentificationValues&);
    std::string message;
    // The files already written when the error comes. The count and the names are both checked, so
    // a further file in the directory fails the case.
    std::vector<const char*> written;
  };
  const Case cases[] = {
      {"a season of gaps only",
       [](TSeriesDeDatos& s, TIdentificationValues& q) {
         // Without overlap a season cannot borrow values from its neighbours. The loop then
         // empties points 5, 57, 109 and so on, which is season 5 in every cycle.
         q.Overlapping = 0;
         for (int32_t j = 5; j <= s.NPoints; j += 52) s.Series[1][j] = -1111;
       },
       "Imposible continuar, demasiados huecos!!\nEn la serie 2 (X2), estaci\xF3n 5.", {}},
      {"two identical series",
       [](TSeriesDeDatos& s, TIdentificationValues&) { s.Series[1] = s.Series[0]; },
       "CalcMinCuad ... error. el sistema no es invertible.", {"series_gaussianas.xlt", "Matriz_XXt.xlt"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TSeriesDeDatos s = MakeSeries(2, 52, 10);
    TIdentificationValues q = DefaultsIn(dir);
    c.spoil(s, q);
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    EXPECT_THROW_MSG(IdentifyFixedFilter(testutil::InDir(""), s, q), Exception, c.message);
    capturedOut.Take();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    EXPECT_EQ(files.size(), c.written.size()) << c.what;
    for (const char* f : c.written) EXPECT_TRUE(Exists(dir.file(f))) << c.what << ": " << f;
  }
}

// Two series equal at every valid target but different at one valid lag:
// the residual covariance is [[c, c], [c, c]], singular, so its Cholesky
// factorisation fails unless rounding leaves a positive last pivot. One
// season, no pooling, and the two differing values swapped between the
// series at the first data points keep the deformers and the
// normalisation of both series identical.
TSeriesDeDatos CollinearTargets(uint64_t seed) {
  TSeriesDeDatos s = MakeSeries(2, 1, 200, seed);
  s.PointsPerCycle = 1;
  TVectR& x1 = s.Series[0];
  TVectR& x2 = s.Series[1];
  for (int32_t j = 1; j <= s.NPoints; ++j) x2[j] = x1[j];
  x1[1] = 10;
  x2[1] = 90;
  // With the default order 1, this gap removes targets 2 and 3, one missing itself and the other
  // missing its lag. The first valid target is 4, whose lag is 90 in one series and 10 in the
  // other; that difference keeps the regression itself solvable. Point 1 enters no pair and is
  // there to give both series the same set of values.
  x1[2] = x2[2] = -1111;
  x1[3] = 90;
  x2[3] = 10;
  return s;
}

TEST(IdentifyFixedFilter, CovarianceNotPositiveDefinite) {
  const char* msg =
      "La factorizaci\xF3n de Cholesky de la covarianza residual fall\xF3: la matriz no es definida "
      "positiva (ver debug_cholesy.xlt)";
  int failures = 0;
  // Rounding decides for each seed whether the last pivot comes out positive, so several are tried
  // and the final check asks for at least one failure.
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    TempDir dir;
    TSeriesDeDatos s = CollinearTargets(seed);
    // Taken before the first run, which normalises s in place; the repaired run must start from
    // the raw data.
    TSeriesDeDatos copy = s;
    TIdentificationValues q = DefaultsIn(dir);
    q.Overlapping = 0;
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    bool failed = false;
    try {
      IdentifyFixedFilter(testutil::InDir(""), s, q);
    } catch (const Exception& e) {
      failed = true;
      EXPECT_EQ(std::string(e.what()), msg);
    }
    capturedOut.Take();
    // A seed whose last pivot was rounded to a positive value gives a model and has nothing to
    // check here.
    if (!failed) continue;
    ++failures;
    EXPECT_TRUE(Exists(dir.file("debug_cholesy.xlt")));
    // The covariance table is written before the factorisation and so survives the failure, while
    // no file with the model's name in it may be left behind, under any extension.
    EXPECT_TRUE(Exists(dir.file("btb.xlt")));
    EXPECT_FALSE(Exists(dir.file("SintetizadorCEGH.txt")));
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find("SintetizadorCEGH"), std::string::npos);

    // With the repair the same data give a model and a warning.
    q.RepairCovariance = true;
    testutil::Capture repairedOut(testutil::Capture::kStdout);
    testutil::Capture repairedErr(testutil::Capture::kStderr);
    IdentifyFixedFilter(testutil::InDir(""), copy, q);
    repairedOut.Take();
    const std::string err = repairedErr.Take();
    EXPECT_NE(err.find("Aviso"), std::string::npos) << err;
    EXPECT_NE(err.find("autovalor 2"), std::string::npos) << err;  // the raised eigenvalue is named
    const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(dir.file("SintetizadorCEGH.txt"));
    EXPECT_GT(m.B->Get(2, 2), 0.0);
  }
  EXPECT_GT(failures, 0);
}

TEST(Identify, RunningTwiceGivesIdenticalFiles) {
  TempDir a, b;
  for (const TempDir* d : {&a, &b}) {
    // The data are made afresh on each pass, since identifying normalises the series it is given.
    TSeriesDeDatos s = MakeSeries(2, 52, 8);
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    IdentifyFixedFilter(testutil::InDir(""), s, DefaultsIn(*d));
    TSeriesDeDatos v = MakeSeries(2, 12, 20);
    IdentifyVariableFilter(testutil::InDir(""), v, DefaultsIn(*d));
    capturedOut.Take();
  }
  int compared = 0;
  for (const auto& e : fs::directory_iterator(a.path())) {
    const std::string name = e.path().filename().string();
    ASSERT_TRUE(Exists(b.file(name))) << name;
    EXPECT_EQ(ReadFile(a.file(name)), ReadFile(b.file(name))) << name;
    ++compared;
  }
  // Guards against a comparison that passes because the directory is empty or nearly so.
  EXPECT_GT(compared, 10);
}

TEST(GenerarEshy, OrderTwoOnThreeSeries) {
  // Input and output have separate directories, so that a result written beside the input is
  // noticed.
  TempDir in, out;
  const std::string input = in.file("tres.txt");
  MakeSeries(3, 52, 10).WriteToFile(input);
  TEshyParams p;
  p.Identify.SeriesFile = input;
  p.EshyOrder = "2";
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  GenerarEshy(p, testutil::InDir(out.path()));
  capturedOut.Take();
  // EshyOrder "2" asks for the derived series of each order up to 2, each with its own extended
  // series file and model; H_3 must not appear.
  for (int32_t H : {1, 2}) {
    const std::string h = std::to_string(H);
    const TSeriesDeDatos ext = TSeriesDeDatos::LoadFromFile(out.file("tres.txtserie_LikeESHY_H_" + h + ".txt"));
    EXPECT_EQ(ext.NSeries, 4);
    EXPECT_EQ(ext.Names.back(), "H_" + h);
    EXPECT_EQ(ext.SeriesTypes.back(), TIPO_SERIE::ENTRADA);
    const TModeloSintetizadorCEGH m =
        TModeloSintetizadorCEGH::LoadFromFile(out.file("CEGH_tres.txt_LikeESHY_H_" + h + ".txt"));
    EXPECT_EQ(m.NSS, 4);
    EXPECT_EQ(m.ReducedNames, (TDAofString{"H_" + h}));
  }
  EXPECT_FALSE(Exists(out.file("tres.txtserie_LikeESHY_H_3.txt")));
  EXPECT_FALSE(Exists(in.file("CEGH_tres.txt_LikeESHY_H_1.txt")));

  TEshyParams bad = p;
  bad.Identify.SeriesFile = in.file("no_such.txt");
  // The accent in this message is two bytes, in UTF-8, unlike the single-byte accents of the
  // identification errors above.
  EXPECT_THROW_MSG(GenerarEshy(bad, testutil::InDir(out.path())), Exception, "Nombre de Archivo Inv\xC3\xA1lido: " + in.file("no_such.txt"));
}

}  // namespace
}  // namespace tamboril
