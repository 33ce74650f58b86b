// tamboril-cli forecast on the monthly example: the table's layout, its
// dates after the history, and the fan chart read back from it.
#include "charts/chart_data.h"
#include "testutil.h"

using namespace tamboril;
using testutil::Fields;
using testutil::Lines;
using testutil::RunCli;
using testutil::SourcePath;

TEST(CliForecast, TableAfterTheHistoryAndItsFan) {
  testutil::TempDir dir;
  const std::string series = SourcePath("examples/nino_mensual.txt");  // 1950-01 .. 2010-12
  // The forecast needs a fitted model, so identify first writes SintetizadorCEGH.txt into the
  // temporary directory. The forecast and the mismatch case at the end both read that same file.
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--hours", "730", series}).status, 0);
  const auto r = RunCli({"-C", dir.path(), "forecast", dir.file("SintetizadorCEGH.txt"), series, "--horizon", "14",
                         "--scenarios", "200"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = testutil::ReadFile(dir.file("pronostico.xlt"));
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 1u + 42u + 14u);  // header, three years of history, 14 steps
  EXPECT_EQ(lines[0], "paso\tfecha\tserie\tmedia\tq05\tq20\tq50\tq80\tq95");
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  // History steps count up to 0 at the last observation, so 42 rows start at 1 - 42 = -41, and 41
  // months before 2010-12 is 2007-07.
  auto f = Fields(lines[1]);
  EXPECT_EQ(f[0], "-41");
  EXPECT_EQ(f[1], "2007-07-01");
  f = Fields(lines[42]);
  EXPECT_EQ(f[0], "0");
  EXPECT_EQ(f[1], "2010-12-01");
  EXPECT_EQ(f[4], "");
  f = Fields(lines[43]);
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(f[0], "1");
  EXPECT_EQ(f[1], "2011-01-01");
  EXPECT_EQ(f[2], "Nino34");
  // Step 14 lies 13 months after 2011-01, which gives 2012-02.
  EXPECT_EQ(Fields(lines[56])[1], "2012-02-01");
  for (size_t i = 43; i < lines.size(); ++i) {
    f = Fields(lines[i]);
    // Fields 4 to 8 hold q05 to q95. Each is compared with its right neighbour, so q stops at 7;
    // equal quantiles are accepted.
    for (int q = 4; q < 8; ++q) EXPECT_LE(std::stod(f[static_cast<size_t>(q)]), std::stod(f[static_cast<size_t>(q + 1)]));
  }

  ASSERT_EQ(DetectPlotFileKind(dir.file("pronostico.xlt")), TPlotFileKind::ScenarioForecast);
  const TPlotChart c = ReadPlotFile(dir.file("pronostico.xlt"))[0];
  ASSERT_EQ(c.Series.size(), 5u);
  EXPECT_EQ(c.Series[0].Points.size(), 14u);  // 5-95 % band
  EXPECT_EQ(c.Series[4].Points.size(), 42u);  // the history
  // The last observed date must come before the first forecast date, so the history and the fan do
  // not overlap.
  EXPECT_LT(c.Series[4].Points.back().X, c.Series[2].Points.front().X);
  EXPECT_EQ(c.X.Kind, TAxisKind::Date);

  // A history whose series do not match the model.
  const auto bad = RunCli({"-C", dir.path(), "forecast", dir.file("SintetizadorCEGH.txt"),
                           SourcePath("examples/co2_semanal.txt"), "--horizon", "3"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Pronosticar: el archivo de series tiene 2 series y el modelo 1.\n");
  EXPECT_EQ(RunCli({"forecast", "m.txt", "h.txt"}).status, 2);  // no --horizon
}
