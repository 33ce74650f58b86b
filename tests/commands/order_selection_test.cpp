// Order selection by information criteria.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;

namespace {

// A long stationary Gaussian VAR(2) of two series with a strong second lag,
// written as a monthly series file.
void WriteVar2(const std::string& name, int points) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> e(0, 1);
  TSeriesDeDatos f;
  f.FormatVersion = 2;
  f.NSeries = 2;
  f.StartDate = {1900, 1, 1, 0, 0, 0};
  f.HoursBetweenSamples = 730;
  f.NPoints = points;
  f.PointsPerCycle = 12;
  f.Names = {"A", "B"};
  f.SeriesTypes = {TIPO_SERIE::SALIDA, TIPO_SERIE::SALIDA};
  f.Series.assign(2, TVectR(points));
  double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
  for (int t = -200; t <= points; ++t) {
    const double a = 0.5 * a1 + 0.1 * b1 - 0.4 * a2 + e(rng);
    const double b = 0.3 * b1 + 0.2 * a2 - 0.3 * b2 + e(rng);
    a2 = a1, b2 = b1, a1 = a, b1 = b;
    if (t >= 1) {
      f.Series[0][t] = 20 + 3 * a;
      f.Series[1][t] = 5 + b;
    }
  }
  f.WriteToFile(name);
}

}  // namespace

TEST(ElegirOrden, BicPicksTheOrderOfAVarTwo) {
  testutil::TempDir dir;
  WriteVar2(dir.file("var2.txt"), 12 * 500);
  TSelectOrderParams p;
  p.Identify.SeriesFile = dir.file("var2.txt");
  p.MaxOrder = "5";
  testutil::Capture capturedErr(testutil::Capture::kStderr);
  const TSelectOrderResult r = ElegirOrden(p, testutil::InDir(dir.path()));
  capturedErr.Take();
  ASSERT_EQ(r.Rows.size(), 5u);
  EXPECT_EQ(r.BestBIC, 2);
  for (const TOrderRow& row : r.Rows) {
    ASSERT_FALSE(row.Singular);
    EXPECT_EQ(row.N, 6000 - row.Order);  // no gaps: every sample is valid
    // The criteria as defined, from the reported parts.
    const double k = 4.0 * row.Order;
    EXPECT_NEAR(row.AIC, row.N * row.LogDetC + 2 * k, 1e-9 * std::fabs(row.AIC));
    EXPECT_NEAR(row.BIC, row.N * row.LogDetC + k * std::log(double(row.N)), 1e-9 * std::fabs(row.BIC));
  }
  // Going from order 1 to 2 explains more; the unexplained variance never grows.
  EXPECT_LT(r.Rows[1].Unexplained, r.Rows[0].Unexplained - 0.05);
  const auto lines = testutil::Lines(testutil::ReadFile(dir.file("seleccion_orden.xlt")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "orden\tn\tvarianza_no_explicada\tln_det_C\tAIC\tBIC\tminimo");
  EXPECT_EQ(testutil::Fields(lines[2]).back().find("BIC") != std::string::npos, true);
}

TEST(ElegirOrden, SingularOrdersAreReportedAndSkipped) {
  testutil::TempDir dir;
  WriteVar2(dir.file("var2.txt"), 600);
  // Two identical series make every system singular.
  TSeriesDeDatos f = TSeriesDeDatos::LoadFromFile(dir.file("var2.txt"));
  f.Series[1] = f.Series[0];
  f.WriteToFile(dir.file("same.txt"));
  auto r = testutil::RunCli({"-C", dir.path(), "select-order", "--max-order", "2", dir.file("same.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SINGULAR"), std::string::npos) << r.out;
  const auto lines = testutil::Lines(testutil::ReadFile(dir.file("seleccion_orden.xlt")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1\tSINGULAR");
  EXPECT_EQ(lines[2], "2\tSINGULAR");
}

// A table that cannot be written fails the selection; it does not make the
// highest order look singular.
TEST(ElegirOrden, UnwritableMatrixTableFails) {
  testutil::TempDir dir;
  WriteVar2(dir.file("var2.txt"), 600);
  std::filesystem::create_directory(dir.file("Matriz_XXt.xlt"));
  TSelectOrderParams p;
  p.Identify.SeriesFile = dir.file("var2.txt");
  p.MaxOrder = "2";
  testutil::Capture capturedErr(testutil::Capture::kStderr);
  EXPECT_THROW_MSG(ElegirOrden(p, testutil::InDir(dir.path())), EInOutError,
                   std::string("Error de entrada/salida en \"Matriz_XXt.xlt\": ") + std::strerror(EISDIR));
  capturedErr.Take();
  EXPECT_FALSE(testutil::Exists(dir.file("seleccion_orden.xlt")));
}
