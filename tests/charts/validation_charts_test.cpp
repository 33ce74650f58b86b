// The charts of the planner's validation table and of a backtest show the
// values the file holds, at the x their names give.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "charts/chart_data.h"
#include "charts/validation_charts.h"
#include "testutil.h"

using namespace tamboril;

namespace {

void Write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

}  // namespace

TEST(ValidationCharts, PlannerTableOfAScenarioSet) {
  testutil::TempDir dir;
  const std::string f = dir.file("validacion_planificacion.xlt");
  Write(f,
        "serie\tgrupo\testadistico\thist\tp05\tp50\tp95\tpercentil_hist\tdentro_5_95\r\n"
        "A\tsequia\tduracion_media\t3\t2\t3.5\t5\t30\t1\r\n"
        "A\tpersistencia\tr_1\t0.9\t0.8\t0.85\t0.88\t99\t0\r\n"
        "A\tpersistencia\tr_2\t0.7\t0.6\t0.65\t0.75\t70\t1\r\n"
        "A\tpersistencia\thurst\t0.6\t0.5\t0.55\t0.7\t60\t1\r\n"
        "A\tduracion\texc_05\t12\t11\t12\t13\t50\t1\r\n"
        "B\tpersistencia\tr_1\t0.1\t0\t0.1\t0.2\t50\t1\r\n");
  EXPECT_EQ(DetectPlotFileKind(f), TPlotFileKind::PlannerValidation);
  const std::vector<TPlotChart> c = ReadPlotFile(f);
  ASSERT_EQ(c.size(), 5u);  // durations, deficits, storage, autocorrelation, duration curve
  EXPECT_EQ(c[0].Choices, (std::vector<std::string>{"A", "B"}));
  // Autocorrelation of A: band, median, history at lags 1 and 2 (the slope is no lag).
  const TPlotChart& r = c[3];
  ASSERT_EQ(r.Series.size(), 3u);
  EXPECT_EQ(r.Series[0].Style, TPlotStyle::Band);
  ASSERT_EQ(r.Series[0].Points.size(), 2u);
  EXPECT_EQ(r.Series[0].Lower[1].X, 2);
  EXPECT_EQ(r.Series[0].Lower[1].Y, 0.6);
  EXPECT_EQ(r.Series[0].Points[0].Y, 0.88);
  EXPECT_EQ(r.Series[2].Points[0].Y, 0.9);
  // The duration curve at 5 % exceedance; the durations at place 1.
  EXPECT_EQ(c[4].Series[2].Points[0].X, 5);
  EXPECT_EQ(c[4].Series[2].Points[0].Y, 12);
  EXPECT_EQ(c[0].Series[2].Points[0].X, 1);
  EXPECT_EQ(c[0].Series[1].Points[0].Y, 3.5);
  // Series B.
  TPlotOptions o;
  o.Choice = 2;
  EXPECT_EQ(ReadPlotFile(f, o)[3].Series[2].Points[0].Y, 0.1);
}

TEST(ValidationCharts, BacktestRankHistogramPooledOverSteps) {
  testutil::TempDir dir;
  const std::string f = dir.file("backtest.xlt");
  Write(f,
        "paso\tcasos\tcrps\tcrps_clim\thabilidad_crps\tpit_01\tpit_02\r\n"
        "1\t10\t0.2\t0.5\t0.6\t4\t6\r\n"
        "2\t10\t0.3\t0.5\t0.4\t7\t3\r\n");
  EXPECT_EQ(DetectPlotFileKind(f), TPlotFileKind::Backtest);
  const std::vector<TPlotChart> c = ReadPlotFile(f);
  ASSERT_EQ(c.size(), 2u);
  ASSERT_EQ(c[0].Series[0].Points.size(), 2u);
  EXPECT_EQ(c[0].Series[0].Points[0].X, 25);
  EXPECT_EQ(c[0].Series[0].Points[0].Y, 11);
  EXPECT_EQ(c[0].Series[0].Points[1].Y, 9);
  EXPECT_EQ(c[0].Series[1].Points[0].Y, 10);  // flat: 20 cases over 2 bins
  ASSERT_EQ(c[1].Series[0].Points.size(), 2u);
  EXPECT_EQ(c[1].Series[0].Points[1].Y, 0.3);
  EXPECT_EQ(c[1].Series[1].Points[1].Y, 0.5);
}
