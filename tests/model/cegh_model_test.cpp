// The CEGH model: constructors, the synthesiser file writer and the
// run-time operations.
#include "model/cegh_model.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "stats/distributions.h"
#include "testutil.h"

using namespace tamboril;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

namespace {

// Values may come in any order: the deformer built from {1.5, -12.25, 0, 3, 2} is written as
// -12.250, 0.000, 1.500, 2.000, 3.000. TVectR counts from 1, hence the shift of one against the
// std::vector.
Tf_ddp_VectDeMuestras Deformer(std::vector<double> values) {
  TVectR v(static_cast<int32_t>(values.size()));
  for (size_t k = 0; k < values.size(); ++k) v[static_cast<int32_t>(k) + 1] = values[k];
  return Tf_ddp_VectDeMuestras(std::move(v), 0, nullptr);
}

// The values are listed row by row: in a matrix of 3 columns, element (2, 1) is values[(2 - 1) * 3
// + 0] = values[3]. The list must hold at least rows * cols numbers, since the index is not
// checked.
TMatR Matrix(int32_t rows, int32_t cols, std::vector<double> values) {
  TMatR m(rows, cols);
  for (int32_t i = 1; i <= rows; ++i)
    for (int32_t j = 1; j <= cols; ++j) m.Set(i, j, values[static_cast<size_t>((i - 1) * cols + j - 1)]);
  return m;
}

// The small fixed-filter model whose whole file is spelt out below.
TModeloSintetizadorCEGH SmallFixedModel() {
  // In order: 2 series and their names, order 1, 2 steps, 5 points per deformer, a 168
  // DurPasoSorteo and 1 reduced variable.
  auto m = TModeloSintetizadorCEGH::CreateEmpty(2, {"Caudal", "Lluvia"}, 1, 2, 5, 168, 1);
  // Out of order on purpose, so that the expected text also shows the points coming out ascending.
  // Each of the four deformers differs, which would expose swapped series or steps.
  m.Deformers[0][0] = Deformer({1.5, -12.25, 0, 3, 2});
  m.Deformers[0][1] = Deformer({0.125, 0.25, 0.5, 1, 2});
  m.Deformers[1][0] = Deformer({10, 20, 30, 40, 50});
  m.Deformers[1][1] = Deformer({-5, -4, -3, -2, -1});
  // CreateEmpty leaves the filters null and a model without one is refused by the writer, so both
  // matrices are set here. Order 1 over 2 series makes A 2 x 2.
  m.A = std::make_unique<TMatR>(Matrix(2, 2, {0.5, -0.25, 1, 0}));
  m.B = std::make_unique<TMatR>(Matrix(2, 2, {1, 0, 0.5, 2}));
  m.Reducer->Set(1, 1, 1);
  // nd and probs must agree: 5 classes need 5 probabilities, which go out as the nd1 and probs
  // lines of the file.
  m.nd[0] = 5;
  m.probs[0] = {0.2, 0.2, 0.2, 0.2, 0.2};
  m.ReducedNames[0] = "Caudal";
  return m;
}

// The last line gets its CRLF too, so the result can be compared with a whole file; an empty
// element becomes a blank line.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace

// The sizes are all different (3 series, order 2, 52 steps, 200 points, 4 reduced variables), so a
// swapped argument shows up in some dimension.
TEST(TModeloCEGHCreate, EmptyModelsHaveTheDescribedShape) {
  const std::vector<std::string> names = {"a", "b", "c"};
  auto m = TModeloSintetizadorCEGH::CreateEmpty(3, names, 2, 52, 200, 168, 4);
  EXPECT_EQ(m.FormatVersion, 2);
  EXPECT_EQ(m.SeriesNames, names);
  EXPECT_EQ(m.NSS, 3);
  EXPECT_EQ(m.Order, 2);
  EXPECT_EQ(m.DurPasoSorteo, 168);
  // The filters stay absent until the caller supplies either the pair A and B or the per-step
  // lists As and Bs.
  EXPECT_FALSE(m.A || m.B || m.Raux);
  EXPECT_TRUE(m.As.empty() && m.Bs.empty());
  EXPECT_EQ(m.nRaux, 0);
  EXPECT_EQ(m.nVE, 4);
  ASSERT_TRUE(m.Reducer && m.Amplifier);
  EXPECT_EQ(m.Reducer->RowCount(), 4);
  // The state holds every series at every lag, 3 * 2 = 6 values. The Reducer maps those 6 to 4
  // variables and the Amplifier has the transposed shape, 6 x 4.
  EXPECT_EQ(m.Reducer->ColCount(), 6);
  EXPECT_EQ(m.Amplifier->RowCount(), 6);
  EXPECT_EQ(m.Amplifier->ColCount(), 4);
  EXPECT_EQ(m.nd.size(), 4u);
  EXPECT_EQ(m.probs.size(), 4u);
  EXPECT_EQ(m.ReducedNames.size(), 4u);
  ASSERT_EQ(m.Deformers.size(), 3u);
  for (const auto& row : m.Deformers) {
    ASSERT_EQ(row.size(), 52u);
    EXPECT_EQ(row[51].Count(), 200);
    // The last point is read, so the vector must really reach 200 points, and it starts at zero.
    EXPECT_EQ(row[51].Samples().Get(200), 0.0);
  }
  ASSERT_TRUE(m.Gaussian);
}

TEST(TModeloCEGHWriter, FixedModelFileLineByLine) {
  TempDir dir;
  const std::string name = dir.file("SintetizadorCEGH.txt");
  // Deformer values take 8 characters with 3 decimals: -12.25 becomes " -12.250". The matrices
  // have their own exponent format, which these two arguments do not affect.
  SmallFixedModel().WriteToFile(name, 8, 3);
  const std::string expected = Join({
      "VERSION_FORMATO_CEGH:\t2",
      "<+FUNCIONES DEFORMANTES>",
      "NSS\t2\tN\xFAmero de Series de Salida",
      "NPP\t2\tN\xFAmero de Puntos por Per\xEDodo",
      "NPFD\t5\tN\xFAmero de Puntos por Funci\xF3n Deformante",
      "DurPasoSorteo\t168",
      "serie1\tCaudal",
      " \t\t0%\t25%\t50%\t75%\t100%",
      "paso: \t1\t -12.250\t   0.000\t   1.500\t   2.000\t   3.000",
      "paso: \t2\t   0.125\t   0.250\t   0.500\t   1.000\t   2.000",
      "",
      "serie2\tLluvia",
      " \t\t0%\t25%\t50%\t75%\t100%",
      "paso: \t1\t  10.000\t  20.000\t  30.000\t  40.000\t  50.000",
      "paso: \t2\t  -5.000\t  -4.000\t  -3.000\t  -2.000\t  -1.000",
      "",
      "NFILTROS: \t 1",
      "<+FILTRO LINEAL>",
      "NFRBG\t2",
      "NSS\t2",
      "NCOLSA\t2",
      "",
      "Filtro A",
      "\t\t\tS1-1\tS2-1\t|\tu1\tu2\t|",
      " serie: \t1\t|\t 5.00000000000000E-001\t-2.50000000000000E-001\t|\t 1.00000000000000E+000\t 0.00000000000000E+000\t|",
      " serie: \t2\t|\t 1.00000000000000E+000\t 0.00000000000000E+000\t|\t 5.00000000000000E-001\t 2.00000000000000E+000\t|",
      "",
      "nVE\t1",
      "nd1\t5\tCaudal\t      1.0000\t      0.0000\tEstadoInicial\t0",
      "probs\t      0.2000\t      0.2000\t      0.2000\t      0.2000\t      0.2000",
  });
  // Compared as bytes, so line ends, padding blanks and the one-byte accented letters such as \xFA
  // count as well as the numbers.
  EXPECT_EQ(ReadFile(name), expected);
}

TEST(TModeloCEGHWriter, ColumnHeaderLabelsStandOverTheirValues) {
  // Order 2 over 2 series and 3 noise sources: the labels share the
  // TAB-separated columns of the rows below them.
  TempDir dir;
  auto m = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 2, 1, 2, 24, 0);
  // Order 2 over 2 series needs 4 columns in A; the 3 columns of B are the noise sources.
  m.A = std::make_unique<TMatR>(2, 4);
  m.B = std::make_unique<TMatR>(2, 3);
  m.WriteToFile(dir.file("m.txt"), 8, 3);
  const auto lines = Lines(ReadFile(dir.file("m.txt")));
  size_t h = 0;
  while (h < lines.size() && lines[h] != "Filtro A") ++h;
  // The labels are one line below the title and the first row two below, so both must exist before
  // they are read.
  ASSERT_LT(h + 2, lines.size());
  const auto head = Fields(lines[h + 1]);
  const auto row = Fields(lines[h + 2]);
  // The three empty labels stand over the row's " serie: ", its number and the opening bar. The
  // rest read S<series>-<lag>, with the series running fastest.
  const std::vector<std::string> labels = {"", "", "", "S1-1", "S2-1", "S1-2", "S2-2", "|", "u1", "u2", "u3", "|"};
  EXPECT_EQ(head, labels);
  ASSERT_EQ(row.size(), head.size());
  // Three leading fields and 4 columns of A put the middle bar at index 7; 3 columns of B later,
  // the closing one is at 11.
  EXPECT_EQ(row[7], "|");
  EXPECT_EQ(row[11], "|");
}

TEST(TModeloCEGHWriter, PerStepModelWritesEveryFilterInStepOrder) {
  TempDir dir;
  auto m = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 1, 52, 3, 168, 0);
  for (int k = 0; k < 52; ++k) {
    m.As.push_back(std::make_unique<TMatR>(2, 2));
    m.Bs.push_back(std::make_unique<TMatR>(2, 2));
    // The step number is stored in A(1, 1) as a mark, so the order of the written sections can be
    // read back from the text.
    m.As.back()->Set(1, 1, k + 1);
  }
  m.WriteToFile(dir.file("SintetizadorCEGH_mc.txt"), 8, 3);
  const auto lines = Lines(ReadFile(dir.file("SintetizadorCEGH_mc.txt")));
  int count = 0;
  std::vector<double> order;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("NFILTROS:", 0) == 0) {
      EXPECT_EQ(lines[i], "NFILTROS: \t52");
    }
    if (lines[i] == "<+FILTRO LINEAL>") ++count;
    // The first row of each section splits into " serie: ", "1", the bar and then A(1, 1), which
    // is field 3.
    if (lines[i].rfind(" serie: \t1\t", 0) == 0) order.push_back(std::stod(Fields(lines[i])[3]));
  }
  EXPECT_EQ(count, 52);
  ASSERT_EQ(order.size(), 52u);
  for (int k = 0; k < 52; ++k) EXPECT_EQ(order[static_cast<size_t>(k)], k + 1);
}

TEST(TModeloCEGHWriter, ProbabilityLevelsInGeneralFormat) {
  struct Case {
    int npfd;
    std::string header;
  };
  // Level k of n is 100 * (k - 1) / (n - 1) with six significant digits: for 4 points the second
  // is 100 / 3, written 33.3333%, while whole levels carry no decimals.
  const Case cases[] = {
      {2, " \t\t0%\t100%"},
      {4, " \t\t0%\t33.3333%\t66.6667%\t100%"},
      {9, " \t\t0%\t12.5%\t25%\t37.5%\t50%\t62.5%\t75%\t87.5%\t100%"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    auto m = TModeloSintetizadorCEGH::CreateEmpty(1, {"x"}, 1, 1, c.npfd, 1, 0);
    m.A = std::make_unique<TMatR>(1, 1);
    m.B = std::make_unique<TMatR>(1, 1);
    m.WriteToFile(dir.file("m.txt"), 8, 3);
    // Index 7 because the version, section title, NSS, NPP, NPFD, DurPasoSorteo and serie1 lines
    // come first.
    EXPECT_EQ(Lines(ReadFile(dir.file("m.txt")))[7], c.header) << c.npfd;
  }
}

// A failed write must leave the previous file untouched and nothing else in the directory.
TEST(TModeloCEGHWriter, ModelsThatCannotBeWrittenLeaveTheOldFile) {
  TempDir dir;
  const std::string name = dir.file("SintetizadorCEGH.txt");
  testutil::WriteFile(name, "old");
  struct Case {
    const char* what;
    void (*spoil)(TModeloSintetizadorCEGH&);
    const char* message;  // "" when only the failure matters
  };
  const Case cases[] = {
      {"absent step filter",
       [](TModeloSintetizadorCEGH& m) {
         // The fixed pair is dropped first so that the model has only per-step filters. Only the B
         // at index 1 is missing, and the message counts steps from 1.
         m.A.reset();
         m.B.reset();
         for (int k = 0; k < 3; ++k) {
           m.As.push_back(std::make_unique<TMatR>(2, 2));
           m.Bs.push_back(k == 1 ? nullptr : std::make_unique<TMatR>(2, 2));
         }
       },
       "Imposible escribir el modelo CEGH: falta el filtro lineal del paso 2."},
      {"NPFD 1",
       [](TModeloSintetizadorCEGH& m) {
         // Only the deformers are changed, yet the message reports NPFD = 1: the writer takes the
         // point count from them.
         for (auto& row : m.Deformers)
           for (auto& d : row) d = Deformer({1});
       },
       "Imposible escribir el modelo CEGH: cada funci\xF3n deformante necesita al menos 2 puntos (NPFD = 1)."},
      {"no filter",
       [](TModeloSintetizadorCEGH& m) {
         m.A.reset();
         m.B.reset();
       },
       "Imposible escribir el modelo CEGH: no tiene filtro lineal."},
      // Failures found while writing: the temporary file is discarded.
      {"NaN in A", [](TModeloSintetizadorCEGH& m) { m.A->Set(2, 2, std::nan("")); },
       "Invalid floating point operation"},
      {"reducer narrower than the state", [](TModeloSintetizadorCEGH& m) { m.Reducer = std::make_unique<TMatR>(1, 1); },
       "Range check error"},
  };
  for (const auto& c : cases) {
    // A fresh model for each case, because the spoiling alters it in place.
    auto m = SmallFixedModel();
    c.spoil(m);
    EXPECT_THROW_MSG(m.WriteToFile(name, 8, 3), Exception, c.message);
    EXPECT_EQ(ReadFile(name), "old") << c.what;
    size_t files = 0;
    // Each regular file adds 1, so the total stays 1 when "old" is the only file left.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << c.what << ": a temporary file was left behind";
  }
}

// ---- run-time operations ----

TEST(TModeloCEGHOps, TransformsGoThroughTheDeformerAndTheNormalTable) {
  auto m = TModeloSintetizadorCEGH::CreateEmpty(1, {"x"}, 1, 2, 5, 1, 0);
  // Series and step are counted from 1 in the calls below, so (1, 2) reaches Deformers[0][1]. The
  // first step's deformer is left at zero and would give other results.
  m.Deformers[0][1] = Deformer({5, 2, 1, 2, 2});  // (1, 2, 2, 2, 5)
  // Area(3.5) = 0.9, Area(1) = 0.2; Quantile(0.5) = 2, Quantile(0.9) = 3.8.
  EXPECT_DOUBLE_EQ(m.ToGaussian(1, 2, 3.5), NormalQuantile(0.9));
  // The lowest of 5 samples has area 1/5, not 0, so the smallest observed value still maps to a
  // finite Gaussian one.
  EXPECT_DOUBLE_EQ(m.ToGaussian(1, 2, 1), NormalQuantile(0.2));
  EXPECT_DOUBLE_EQ(m.FromGaussian(1, 2, 0), 2.0);
  // Position 0.9 * 4 = 3.6 past the lowest sample gives 2 + 0.6 * (5 - 2) = 3.8, whereas 3.5 was
  // the value of area 0.9 above: the two transforms are not exact inverses of each other.
  EXPECT_NEAR(m.FromGaussian(1, 2, NormalQuantile(0.9)), 3.8, 1e-6);
}

TEST(TModeloCEGHOps, VectorsFilterOrderAndShift) {
  auto m = TModeloSintetizadorCEGH::CreateEmpty(3, {"a", "b", "c"}, 2, 1, 2, 1, 0);
  // The vector sizes come from the filter: 6 columns over 3 series give order 2 and a state of 6,
  // and the 4 columns of B give the noise size.
  m.A = std::make_unique<TMatR>(3, 6);
  m.B = std::make_unique<TMatR>(3, 4);
  EXPECT_EQ(m.FilterOrder(), 2);
  EXPECT_EQ(m.NewStateVector().Count(), 6);
  EXPECT_EQ(m.NewOutputVector().Count(), 3);
  EXPECT_EQ(m.NewNoiseVector().Count(), 4);

  TVectR X = m.NewStateVector(), Y = m.NewOutputVector();
  for (int i = 1; i <= 6; ++i) X[i] = i;
  for (int i = 1; i <= 3; ++i) Y[i] = 10 * i;
  m.ShiftState(X, Y);
  // The new output becomes the first block, the old first block (1, 2, 3) moves to the second and
  // the oldest values (4, 5, 6) drop out.
  const double expected[] = {10, 20, 30, 1, 2, 3};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(X[i], expected[i - 1]) << i;

  // A per-step model sizes the vectors from its first pair.
  auto s = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 3, 4, 2, 1, 0);
  s.As.push_back(std::make_unique<TMatR>(2, 6));
  s.Bs.push_back(std::make_unique<TMatR>(2, 5));
  EXPECT_EQ(s.FilterOrder(), 3);
  EXPECT_EQ(s.NewStateVector().Count(), 6);
  EXPECT_EQ(s.NewNoiseVector().Count(), 5);
}

TEST(TModeloCEGHOps, ComputeOutputIsAXPlusBR) {
  const TMatR a = Matrix(2, 4, {0.5, -1, 2, 0.25, 3, 1, -2, 4});
  const TMatR b = Matrix(2, 3, {1, 0, 0, 0.5, 2, -1});
  TVectR X(4), R(3), Y(2);
  const double xs[] = {1, 2, -3, 0.5}, rs[] = {0.1, -0.2, 0.3};
  for (int i = 1; i <= 4; ++i) X[i] = xs[i - 1];
  for (int i = 1; i <= 3; ++i) R[i] = rs[i - 1];
  // The same sums in plain loops, as an independent reference. For row 1 of the fixed filter: 0.5
  // - 2 - 6 + 0.125 + 0.1 = -7.275.
  auto direct = [&](const TMatR& ma, const TMatR& mb, int i) {
    double s = 0;
    for (int c = 1; c <= 4; ++c) s += ma.Get(i, c) * X.Get(c);
    for (int c = 1; c <= 3; ++c) s += mb.Get(i, c) * R.Get(c);
    return s;
  };
  auto fixed = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 2, 1, 2, 1, 0);
  fixed.A = std::make_unique<TMatR>(a);
  fixed.B = std::make_unique<TMatR>(b);
  for (int k : {0, 5, 51}) {  // the index is ignored with a fixed filter
    fixed.ComputeOutput(Y, X, R, k);
    for (int i = 1; i <= 2; ++i) EXPECT_DOUBLE_EQ(Y[i], direct(a, b, i));
  }
  auto perStep = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 2, 2, 2, 1, 0);
  TMatR a2 = a, b2 = b;
  // A and B get different factors, so pairing a matrix of one step with its partner from another
  // would also fail: row 1 becomes 14.75 + 0.3 = 15.05.
  a2.Scale(-2);
  b2.Scale(3);
  perStep.As.push_back(std::make_unique<TMatR>(a));
  perStep.Bs.push_back(std::make_unique<TMatR>(b));
  perStep.As.push_back(std::make_unique<TMatR>(a2));
  perStep.Bs.push_back(std::make_unique<TMatR>(b2));
  // The step index counts from 0 here, unlike in ToGaussian, so 1 selects the second pair.
  perStep.ComputeOutput(Y, X, R, 1);
  for (int i = 1; i <= 2; ++i) EXPECT_DOUBLE_EQ(Y[i], direct(a2, b2, i));
}

TEST(TModeloCEGHOps, DrawNoiseUsesTheModelsOwnSeed31Source) {
  auto m = TModeloSintetizadorCEGH::CreateEmpty(1, {"x"}, 1, 1, 2, 1, 0);
  // The model has no B, so the number of draws can only come from the length of R.
  TVectR R(3);
  // It must be the first draw on a new model: the expected numbers are the start of the sequence,
  // and an earlier draw would shift them.
  m.DrawNoise(R);
  const double u[] = {0.227332288, 0.478430118, 0.990534977};
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(R[i], NormalQuantile(u[i - 1]), 1e-12) << i;
}

TEST(TModeloCEGHOps, InitStateFromSeriesUsesTheStepOfEachTime) {
  // Deformer of step s holds 10s + (0 .. 4): value 10s + 2 has area 3/5 at
  // its own step and 0 or 1 at any other.
  const int P = 12;
  auto m = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 2, P, 5, 1, 0);
  m.A = std::make_unique<TMatR>(2, 4);
  m.B = std::make_unique<TMatR>(2, 2);
  for (int i = 0; i < 2; ++i)
    for (int s = 1; s <= P; ++s) {
      // The 100 * i keeps the two series apart, so using the other series' deformer would give an
      // area of 0 or 1 as well.
      const double b = 10.0 * s + 100.0 * i;
      m.Deformers[static_cast<size_t>(i)][static_cast<size_t>(s - 1)] = Deformer({b, b + 1, b + 2, b + 3, b + 4});
    }
  TSeriesDeDatos file;
  file.NSeries = 2;
  file.NPoints = 30;
  file.PointsPerCycle = P;
  for (int i = 0; i < 2; ++i) {
    TVectR v(30);
    // Time t belongs to step ((t - 1) % 12) + 1, so time 13 is step 1 again and holds 12 in the
    // first series, the middle point of that step's deformer.
    for (int t = 1; t <= 30; ++t) v[t] = 10.0 * (((t - 1) % P) + 1) + 100.0 * i + 2;
    file.Series.push_back(v);
  }
  const double inside = NormalQuantile(0.6);
  struct Case {
    int k;
    double block2;  // expected value of block 2 (lag 2)
  };
  // k = 1: block 2 is before time 1; k = 13: block 1 is time 13 (step 1),
  // block 2 time 12 (step 12).
  for (const Case c : {Case{1, 0.0}, Case{13, inside}}) {
    TVectR X = m.NewStateVector();
    // Filled with 99 so that a component left unwritten is noticed, above all the zeros expected
    // for times before the series begins.
    for (int i = 1; i <= 4; ++i) X[i] = 99;
    m.InitStateFromSeries(X, file, c.k, 0);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_NEAR(X[i], inside, 1e-12) << c.k;
      // Block 2 follows the 2 series of block 1, so X[3] and X[4] hold lag 2.
      EXPECT_NEAR(X[2 + i], c.block2, 1e-12) << c.k;
    }
  }
}

TEST(TModeloCEGHOps, BuildAmplifierDividesEachRowByItsSquaredNorm) {
  auto m = TModeloSintetizadorCEGH::CreateEmpty(2, {"a", "b"}, 1, 1, 2, 1, 2);
  m.Reducer = std::make_unique<TMatR>(Matrix(2, 2, {1, 0, 0, 2}));
  // Assigning a Reducer does not refresh the Amplifier, so it is rebuilt after each change.
  m.BuildAmplifier();
  ASSERT_EQ(m.Amplifier->RowCount(), 2);
  EXPECT_EQ(m.Amplifier->Get(1, 1), 1.0);
  EXPECT_EQ(m.Amplifier->Get(1, 2), 0.0);
  EXPECT_EQ(m.Amplifier->Get(2, 1), 0.0);
  // Row (0, 2) has squared norm 4, and 2 / 4 = 0.5; reducing what was amplified then gives 2 * 0.5
  // = 1 back.
  EXPECT_EQ(m.Amplifier->Get(2, 2), 0.5);

  // Threshold: a row whose squares sum to exactly MachineEpsilon passes.
  const double r = std::ldexp(1.0, -26);  // r^2 = 2^-52
  m.Reducer = std::make_unique<TMatR>(Matrix(2, 2, {1, 1, r, 0}));
  m.BuildAmplifier();
  // Element 1 of row 2 lands at (1, 2), which shows the transposition: r / r^2 = 1 / r = 2^26.
  EXPECT_DOUBLE_EQ(m.Amplifier->Get(1, 2), 1.0 / r);

  struct Case {
    std::vector<double> rows;
    const char* message;
  };
  const double h = std::ldexp(1.0, -27);  // 2 h^2 = 2^-53 < MachineEpsilon
  const Case cases[] = {
      {{0, 0, 1, 1}, "Error de modelo CEGH, la fila: 1 del redutor de estado tiene norma nula."},
      {{1, 1, h, h}, "Error de modelo CEGH, la fila: 2 del redutor de estado tiene norma nula."},
  };
  for (const auto& c : cases) {
    m.Reducer = std::make_unique<TMatR>(Matrix(2, 2, c.rows));
    // The message must name the offending row, counted from 1: the first case fails at row 1, the
    // second passes row 1 and fails at row 2.
    EXPECT_THROW_MSG(m.BuildAmplifier(), Exception, c.message);
  }
}
