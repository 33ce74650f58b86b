// The extremes of the double range through the series data file: the
// largest values whose 15 digits stay in range, the smallest normal and
// subnormal values, and zero are written so that they read back.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/series_file.h"
#include "text/number_format.h"
#include "testutil.h"

using namespace tamboril;
using testutil::TempDir;

TEST(TSeriesDeDatosExtremes, EveryFiniteValueWrittenReadsBack) {
  const double values[] = {1.79769313486231e308,
                           -1.79769313486231e308,
                           1.7976931348623e308,
                           DBL_MIN,
                           -DBL_MIN,
                           4.9406564584124654e-324,
                           1e-310,
                           0.0,
                           25.0,
                           -1111.0};
  const int n = static_cast<int>(std::size(values));
  TSeriesDeDatos s;
  s.NSeries = 1;
  s.StartDate = {2000, 1, 1, 0, 0, 0};
  s.HoursBetweenSamples = 1.79769313486231e308;
  s.NPoints = n;
  s.PointsPerCycle = 12;
  s.Names = {"extremos"};
  s.SeriesTypes = {TIPO_SERIE::SALIDA};
  s.Series.emplace_back(n);
  for (int j = 1; j <= n; ++j) s.Series[0][j] = values[j - 1];

  TempDir dir;
  const std::string file = dir.file("s.txt");
  s.WriteToFile(file);
  const TSeriesDeDatos t = TSeriesDeDatos::LoadFromFile(file);
  ASSERT_EQ(t.NPoints, n);
  const auto near15 = [](double got, double want) {
    return std::fabs(got - want) <= 1e-14 * std::fabs(want) || got == want;
  };
  EXPECT_TRUE(near15(t.HoursBetweenSamples, 1.79769313486231e308)) << t.HoursBetweenSamples;
  for (int j = 1; j <= n; ++j) {
    EXPECT_TRUE(std::isfinite(t.Series[0][j])) << j;
    EXPECT_TRUE(near15(t.Series[0][j], values[j - 1])) << j << ": " << t.Series[0][j];
    // The text itself is a number in range for the C library's reader.
    TStandardFormatsScope formats;
    const std::string text = FormatReal(values[j - 1]);
    EXPECT_EQ(text.size(), 22u) << text;
    EXPECT_TRUE(std::isfinite(std::strtod(text.c_str(), nullptr))) << text;
  }
}
