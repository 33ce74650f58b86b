// Chart descriptions read from the files the commands write: the kind of a
// file told by its content, the points of every reader compared with the
// values written by hand or by the commands themselves, gaps as breaks, and
// `tamboril-cli plot` rendering a PNG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "charts/chart_data.h"
#include "model/series_file.h"
#include "stats/calendar.h"
#include "testutil.h"
#include "text/number_format.h"

namespace tamboril {
namespace {

using testutil::TempDir;
using testutil::WriteFile;

// A weekly series file (version 2) of two series: S1 = j, S2 = 2 j with
// gaps (-1111) at the given rows.
std::string SeriesText(int n, const std::vector<int>& gaps) {
  std::string t = "VERSION_FORMATO_SERIES:\t2\r\n2\r\n2000\t1\t3\t12\t0\t0\r\n 1.68000000000000E+002\r\n" +
                  std::to_string(n) + "\r\n52\r\nxx\r\nS1\tS2\r\n";
  for (int j = 1; j <= n; ++j) {
    bool gap = false;
    for (int g : gaps) gap |= g == j;
    t += std::to_string(j) + "\t" + FormatReal(j) + "\t" + (gap ? FormatReal(-1111) : FormatReal(2.0 * j)) + "\r\n";
  }
  return t;
}

TEST(PlotData, KindFromContent) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    TPlotFileKind kind;
  } cases[] = {
      {"s.txt", SeriesText(3, {}), TPlotFileKind::Series},
      {"v0.txt", "1\r\n2000 1 1 0 0 0\r\n24\r\n1\r\n1\r\nA\r\n1 5\r\n", TPlotFileKind::Series},
      {"m.txt", "VERSION_FORMATO_CEGH:\t2\r\n<+FUNCIONES DEFORMANTES>\r\n", TPlotFileKind::Model},
      {"h.xlt", "serie\tslope\tintercept\r\n", TPlotFileKind::Hurst},
      {"a.xlt", "k\tr_A\r\n0\t1\r\n", TPlotFileKind::Autoco},
      {"f.xlt", "k\th2_A\r\n0\t1\r\n", TPlotFileKind::H2f},
      {"p.xlt", "1/1/26 00:00:00\r\n#TAMBORIL_PROMEDIOS_MENSUALES\r\n", TPlotFileKind::MonthlyMeans},
      {"n.xlt", "\tvr\tvm1\tp201\tp801\r\n", TPlotFileKind::Forecast},
      {"val.xlt", "serie\testacion\tn_hist\tn_sint\r\n", TPlotFileKind::Validation},
      {"o.xlt", "orden\tn\tAIC\tBIC\r\n", TPlotFileKind::OrderSelection},
      {"u.xlt", "hola\tmundo\r\n1\t2\r\n", TPlotFileKind::Unknown},
      {"e.xlt", "", TPlotFileKind::Unknown},
  };
  for (const Case& c : cases) {
    WriteFile(dir.file(c.name), c.text);
    EXPECT_EQ(DetectPlotFileKind(dir.file(c.name)), c.kind) << c.name;
  }
  EXPECT_THROW_MSG(DetectPlotFileKind(dir.file("no.xlt")), EInOutError, "No puedo abrir el archivo: " + dir.file("no.xlt"));
  EXPECT_THROW_MSG(ReadPlotFile(dir.file("u.xlt")), Exception, "Archivo no graficable: " + dir.file("u.xlt"));
}

TEST(PlotData, SeriesOverTimeWithGapsAsBreaks) {
  TempDir dir;
  WriteFile(dir.file("s.txt"), SeriesText(10, {1, 4, 5, 10}));
  struct Case {
    bool filter;
    size_t points2;
    std::vector<size_t> breaks2;
  } cases[] = {{true, 6, {2}}, {false, 10, {}}};
  for (const Case& c : cases) {
    TPlotOptions o;
    o.FilterBelow = c.filter;
    const auto charts = ReadPlotFile(dir.file("s.txt"), o);
    ASSERT_EQ(charts.size(), 1u);
    const TPlotChart& ch = charts[0];
    EXPECT_EQ(ch.X.Kind, TAxisKind::Date);
    ASSERT_EQ(ch.Series.size(), 2u);
    EXPECT_EQ(ch.Series[0].Name, "S1");
    EXPECT_EQ(ch.Series[1].Name, "S2");
    EXPECT_EQ(ch.Series[0].Points.size(), 10u);
    EXPECT_TRUE(ch.Series[0].Breaks.empty());
    EXPECT_EQ(ch.Series[1].Points.size(), c.points2);
    EXPECT_EQ(ch.Series[1].Breaks, c.breaks2);
    // Value j at 3 January 2000 12:00 plus (j - 1) weeks.
    const double t0 = static_cast<double>(DayNumber(2000, 1, 3)) + 0.5;
    EXPECT_DOUBLE_EQ(ch.Series[0].Points[3].X, t0 + 21);
    EXPECT_DOUBLE_EQ(ch.Series[0].Points[3].Y, 4);
    if (c.filter) {
      EXPECT_DOUBLE_EQ(ch.Series[1].Points[0].X, t0 + 7);
      EXPECT_DOUBLE_EQ(ch.Series[1].Points[2].Y, 12);  // row 6, after the gap at 4 and 5
    }
  }
}

TEST(PlotData, MonthlySeriesDatedByCalendarMonths) {
  TempDir dir;
  std::string t = "VERSION_FORMATO_SERIES:\t2\r\n1\r\n1979\t1\t1\t0\t0\t0\r\n730\r\n25\r\n12\r\nx\r\nM\r\n";
  for (int j = 1; j <= 25; ++j) t += std::to_string(j) + "\t" + std::to_string(j) + "\r\n";
  WriteFile(dir.file("m.txt"), t);
  const auto charts = ReadPlotFile(dir.file("m.txt"), TPlotOptions{});
  ASSERT_EQ(charts.size(), 1u);
  const auto& pts = charts[0].Series.at(0).Points;
  ASSERT_EQ(pts.size(), 25u);
  EXPECT_DOUBLE_EQ(pts[1].X, static_cast<double>(DayNumber(1979, 2, 1)));
  EXPECT_DOUBLE_EQ(pts[12].X, static_cast<double>(DayNumber(1980, 1, 1)));
  EXPECT_DOUBLE_EQ(pts[24].X, static_cast<double>(DayNumber(1981, 1, 1)));
}

TEST(PlotData, TablesAndModelsHoldingNaNAreRefused) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"hurst.xlt", "serie\tslope\tintercept\r\n1\t nan\t 1.0E+000\r\n", "valor no finito \"nan\" en la l\xEDnea 2"},
      {"autoco.xlt", "k\tr_A\r\n0\t 1.0E+000\r\n1\t-INF\r\n", "valor no finito \"-INF\" en la l\xEDnea 3"},
  };
  for (const Case& c : cases) {
    WriteFile(dir.file(c.name), c.text);
    EXPECT_THROW_MSG(ReadPlotFile(dir.file(c.name), TPlotOptions{}), Exception,
                     "Archivo no graficable: " + dir.file(c.name) + ": " + c.message);
  }
  // A model whose deforming function holds a NaN.
  TIdentifyTexts ip;
  ip.SeriesFile = testutil::SourcePath("examples/nino_mensual.txt");
  ip.HoursBetweenSamples = "730";
  ip.Overlapping = "1";
  const TIdentifyResult r = CrearModeloCEGH(ip, testutil::InDir(dir.path()));
  std::string model = testutil::ReadFile(r.ModelFile);
  const size_t at = model.find("paso: ");
  ASSERT_NE(at, std::string::npos);
  const size_t value = model.find('\t', model.find('\t', at) + 1) + 1;
  model.replace(value, model.find('\t', value) - value, "NaN");
  WriteFile(dir.file("roto.txt"), model);
  const auto line = std::count(model.begin(), model.begin() + static_cast<long>(value), '\n') + 1;
  EXPECT_THROW_MSG(ReadPlotFile(dir.file("roto.txt"), TPlotOptions{}), Exception,
                   "Archivo no graficable: " + dir.file("roto.txt") + ": valor no finito \"NaN\" en la l\xEDnea " + std::to_string(line));
}

TEST(PlotData, TablesWrittenByHand) {
  TempDir dir;
  // Hurst: points and the fitted lines from the slope and intercept; a
  // series without a fit keeps its points only.
  WriteFile(dir.file("hurst.xlt"),
            "serie\tslope\tintercept\r\n1\t 5.0E-001\t 1.0E+000\r\n2\t 7.5E-001\t 0.0E+000\r\n"
            "3\tSIN AJUSTE (menos de dos niveles)\r\n\r\n"
            "logN\tlogRS_A\tlogRS_B\tlogRS_C\r\n 4.0E+000\t 3.0E+000\t 3.1E+000\t 2.0E+000\r\n"
            " 3.0E+000\t 2.5E+000\t\t\r\n");
  const TPlotChart h = ReadHurstChart(dir.file("hurst.xlt"));
  ASSERT_EQ(h.Series.size(), 5u);
  EXPECT_EQ(h.Series[0].Name, "A");
  EXPECT_EQ(h.Series[0].Points.size(), 2u);
  EXPECT_EQ(h.Series[1].Name, "A: H = 0.5");
  EXPECT_EQ(h.Series[1].ColorOf, 0);
  ASSERT_EQ(h.Series[1].Points.size(), 2u);
  EXPECT_DOUBLE_EQ(h.Series[1].Points[0].Y, 0.5 * 3 + 1);
  EXPECT_DOUBLE_EQ(h.Series[1].Points[1].Y, 0.5 * 4 + 1);
  EXPECT_EQ(h.Series[2].Points.size(), 1u);  // the empty field is left out
  EXPECT_EQ(h.Series[3].Name, "B: H = 0.75");
  EXPECT_EQ(h.Series[4].Name, "C");
  EXPECT_EQ(h.Series[4].Points.size(), 1u);

  // H2(f) on a log axis leaves out powers that are not positive.
  WriteFile(dir.file("h2f.xlt"), "k\th2_A\r\n0\t 0.0E+000\r\n1\t 2.0E+000\r\n2\t 3.0E+000\r\n");
  const TPlotChart f = ReadH2fChart(dir.file("h2f.xlt"));
  EXPECT_EQ(f.Y.Kind, TAxisKind::Log);
  ASSERT_EQ(f.Series.size(), 1u);
  EXPECT_EQ(f.Series[0].Name, "A");
  EXPECT_EQ(f.Series[0].Points.size(), 2u);

  // Monthly means: "-SIN VALOR-" is a gap.
  std::string m = "22/12/2026 10:00:00\r\n#TAMBORIL_PROMEDIOS_MENSUALES\r\nSerie de datos: x\r\nValores esperados por mes:::::\r\n";
  for (int k = 1; k <= 12; ++k)
    m += FormatInt(k, 8) + "\t" + FormatFixed(k * 1.5, 12, 3) + "\t" + (k == 6 ? "-SIN VALOR-" : FormatFixed(k, 12, 3)) + "\r\n";
  WriteFile(dir.file("pm.xlt"), m);
  const TPlotChart pm = ReadMonthlyMeansChart(dir.file("pm.xlt"));
  ASSERT_EQ(pm.Series.size(), 2u);
  EXPECT_EQ(pm.Series[0].Points.size(), 12u);
  EXPECT_DOUBLE_EQ(pm.Series[0].Points[11].Y, 18);
  EXPECT_EQ(pm.Series[1].Points.size(), 11u);
  EXPECT_EQ(pm.Series[1].Breaks, std::vector<size_t>{5});

  // Order selection: a singular order is left out; the minimum is named.
  WriteFile(dir.file("o.xlt"),
            "orden\tn\tvarianza_no_explicada\tln_det_C\tAIC\tBIC\tminimo\r\n"
            "1\t10\t 5.0E-001\t-1.0E+000\t 3.0E+000\t 4.0E+000\t\r\n2\tSINGULAR\r\n"
            "3\t10\t 4.0E-001\t-2.0E+000\t 1.0E+000\t 5.0E+000\tAIC\r\n");
  const TPlotChart o = ReadOrderSelectionChart(dir.file("o.xlt"));
  ASSERT_EQ(o.Series.size(), 2u);
  EXPECT_EQ(o.Series[0].Points.size(), 2u);
  EXPECT_DOUBLE_EQ(o.Series[0].Points[1].X, 3);
  EXPECT_EQ(o.Series[0].Name, "AIC (m\xEDnimo en p = 3)");
  EXPECT_EQ(o.Series[1].Name, "BIC (m\xEDnimo en p = 1)");

  // A file whose layout does not fit names itself and the reason.
  WriteFile(dir.file("bad.xlt"), "serie\tslope\tintercept\r\n1\t 1.0E+000\t 0.0E+000\r\n");
  EXPECT_THROW_MSG(ReadHurstChart(dir.file("bad.xlt")), Exception,
                   "Archivo no graficable: " + dir.file("bad.xlt") + ": falta la tabla logN");
}

TEST(PlotData, ForecastBandForEachHorizon) {
  TempDir dir;
  // NP = 4 starts; row t holds vm_h = 10 t + h, p20 = vm - 1, p80 = vm + 1
  // where horizon h reaches t, zeros elsewhere.
  std::string t = "\tvr\tvm1\tvm2\tvm3\tvm4\tvm5\tp201\tp202\tp203\tp204\tp205\tp801\tp802\tp803\tp804\tp805\r\n";
  const int np = 4;
  for (int r = 1; r <= np + 5; ++r) {
    t += std::to_string(r) + "\t" + (r < np ? FormatFixed(r, 12, 4) : "");
    for (int k = 0; k < 3; ++k)
      for (int h = 1; h <= 5; ++h)
        t += "\t" + FormatFixed(r > h && r <= np + h ? 10.0 * r + h + (k == 1 ? -1 : k == 2 ? 1 : 0) : 0.0, 12, 4);
    t += "\r\n";
  }
  WriteFile(dir.file("p.xlt"), t);
  for (int h = 1; h <= 5; ++h) {
    TPlotOptions op;
    op.Choice = h;
    const auto charts = ReadPlotFile(dir.file("p.xlt"), op);
    ASSERT_EQ(charts.size(), 1u);
    const TPlotChart& c = charts[0];
    EXPECT_EQ(c.Choices.size(), 5u);
    EXPECT_EQ(c.Chosen, h);
    ASSERT_EQ(c.Series.size(), 3u);
    const size_t reached = static_cast<size_t>(np);  // targets h + 1 .. NP + h
    EXPECT_EQ(c.Series[0].Style, TPlotStyle::Band);
    ASSERT_EQ(c.Series[0].Points.size(), reached);
    ASSERT_EQ(c.Series[0].Lower.size(), reached);
    EXPECT_EQ(c.Series[1].Points.size(), reached);
    EXPECT_EQ(c.Series[2].Points.size(), static_cast<size_t>(np - 1));  // empty at t = NP and after
    const TPlotPoint first = c.Series[1].Points[0];
    EXPECT_DOUBLE_EQ(first.X, h + 1);
    EXPECT_DOUBLE_EQ(first.Y, 10.0 * (h + 1) + h);
    EXPECT_DOUBLE_EQ(c.Series[0].Lower[0].Y, first.Y - 1);
    EXPECT_DOUBLE_EQ(c.Series[0].Points[0].Y, first.Y + 1);
  }
  TPlotOptions op;
  op.Choice = 6;
  EXPECT_THROW_MSG(ReadPlotFile(dir.file("p.xlt"), op), Exception,
                   "Archivo no graficable: " + dir.file("p.xlt") + ": no tiene el horizonte 6");
}

// The files of the commands themselves: every reader against the counts the
// commands' layouts fix (n lags, n/2 + 1 frequencies, 12 months, levels of
// the Hurst ladder, seasons of the model and of the validation).
TEST(PlotData, FilesWrittenByTheCommands) {
  TempDir dir;
  // 3 years of weekly data, two series, no gaps.
  std::string s = "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990\t1\t1\t0\t0\t0\r\n 1.68000000000000E+002\r\n156\r\n52\r\nxx\r\nA\tB\r\n";
  for (int j = 1; j <= 156; ++j)
    s += std::to_string(j) + "\t" + FormatReal(100 + 10 * std::sin(j * 0.12) + (j * 37 % 11)) + "\t" +
         FormatReal(50 + 5 * std::cos(j * 0.12) + (j * 53 % 7)) + "\r\n";
  const std::string series = dir.file("s.txt");
  WriteFile(series, s);
  // Everything the commands wrote, in order.
  TWrittenFiles all;
  auto add = [&](const TWrittenFiles& w) { all.insert(all.end(), w.begin(), w.end()); };
  add(Hurst(series, testutil::InDir(dir.path())));
  add(Autoco(series, testutil::InDir(dir.path())));
  add(H2f(series, testutil::InDir(dir.path())));
  TMonthlyMeansParams mp;
  mp.SeriesFile = series;
  add(PromediosMensuales(mp, testutil::InDir(dir.path())));
  TIdentifyTexts ip;
  ip.SeriesFile = series;
  ip.DeformerPoints = "20";
  const TIdentifyResult r = CrearModeloCEGH(ip, testutil::InDir(dir.path()));
  add(r.Written);
  TValidateParams vp;
  vp.Synthesis.ModelFile = r.ModelFile;
  vp.Synthesis.Cycles = 3;
  vp.SeriesFile = series;
  TCommandContext validation(dir.path());
  SintetizarYValidar(vp, validation);
  add(validation.Files().Written());

  struct Case {
    const char* file;
    TPlotFileKind kind;
    size_t series;
    size_t pointsOfFirst;
  } cases[] = {
      // 156 -> 78 -> 39 -> 19 -> 9: five levels, fitted lines of 2 points.
      {"hurst.xlt", TPlotFileKind::Hurst, 4, 5},
      {"autoco.xlt", TPlotFileKind::Autoco, 2, 156},
      {"h2f.xlt", TPlotFileKind::H2f, 2, 79},  // k = 0 .. n/2, every power positive here
      {"promedios_mensuales.xlt", TPlotFileKind::MonthlyMeans, 2, 12},
      {"series_gaussianas.xlt", TPlotFileKind::Series, 2, 156},
      // Four of the 52 seasons, 20 probability levels each.
      {"SintetizadorCEGH.txt", TPlotFileKind::Model, 4, 20},
      // Five statistics, historical and synthetic, over 52 seasons.
      {"validacion.xlt", TPlotFileKind::Validation, 10, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(DetectPlotFileKind(dir.file(c.file)), c.kind);
    const auto charts = ReadPlotFile(dir.file(c.file));
    ASSERT_FALSE(charts.empty());
    ASSERT_EQ(charts[0].Series.size(), c.series);
    EXPECT_EQ(charts[0].Series[0].Points.size(), c.pointsOfFirst);
  }
  // Each kind is found by its contents among everything written (the
  // matrices, the synthetic series after the Gaussian ones).
  std::vector<TPlotFileKind> kinds;
  for (const Case& c : cases) kinds.push_back(c.kind);
  const auto found = ChartFilesAmong(all, kinds);
  ASSERT_EQ(found.size(), std::size(cases));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].first, dir.file(cases[i].file));
    EXPECT_EQ(found[i].second, cases[i].kind);
  }
  EXPECT_TRUE(ChartFilesAmong(all, {TPlotFileKind::Forecast}).empty());
  // The model's deforming functions: the levels 0 .. 100 % and each
  // function ascending; the choice names both series.
  const TPlotChart d = ReadDeformersChart(dir.file("SintetizadorCEGH.txt"), 2, 3);
  EXPECT_EQ(d.Choices, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(d.Series.size(), 3u);
  EXPECT_EQ(d.Series[0].Name, "paso 1");
  EXPECT_EQ(d.Series[1].Name, "paso 18");
  EXPECT_DOUBLE_EQ(d.Series[0].Points.front().X, 0);
  EXPECT_DOUBLE_EQ(d.Series[0].Points.back().X, 100);
  for (size_t k = 1; k < d.Series[0].Points.size(); ++k)
    EXPECT_LE(d.Series[0].Points[k - 1].Y, d.Series[0].Points[k].Y);
  EXPECT_THROW_MSG(ReadDeformersChart(dir.file("SintetizadorCEGH.txt"), 3, 3), Exception,
                   "Archivo no graficable: " + dir.file("SintetizadorCEGH.txt") + ": no tiene la serie 3");
  // The validation's second chart: skewness and lag-1 autocorrelation.
  TPlotOptions second;
  second.Choice = 2;
  const auto v = ReadPlotFile(dir.file("validacion.xlt"), second);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].Series.size(), 4u);
  EXPECT_EQ(v[1].Title, "Asimetr\xED" "a y autocorrelaci\xF3n: B");
  EXPECT_EQ(v[1].Series[1].Style, TPlotStyle::Dashed);
  EXPECT_EQ(v[1].Series[1].ColorOf, 0);
}

// The PNG's width and height from its IHDR chunk (0 when not a PNG).
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be = [&](size_t i) {
    return (uint32_t(uint8_t(bytes[i])) << 24) | (uint32_t(uint8_t(bytes[i + 1])) << 16) |
           (uint32_t(uint8_t(bytes[i + 2])) << 8) | uint32_t(uint8_t(bytes[i + 3]));
  };
  return {be(16), be(20)};
}

// A scenario validation: per statistic the history, the scenarios' median
// (dashed, in the history's colour) and their 5-95 % band.
TEST(PlotData, ScenarioValidationDrawsBandsAndHistory) {
  TempDir dir;
  const char* const stats[] = {"media", "desv", "asimetria", "q05", "q50", "q95", "r1"};
  std::string t = "serie\testacion\tn_hist";
  for (const char* st : stats)
    for (const char* part : {"_hist", "_p05", "_p50", "_p95"}) t += std::string("\t") + st + part;
  t += "\r\n";
  for (int season = 1; season <= 3; ++season) {
    t += "S\t" + std::to_string(season) + "\t10";
    for (size_t k = 0; k < std::size(stats); ++k)
      for (int part = 0; part < 4; ++part) t += "\t" + FormatReal(100.0 * k + 10.0 * season + part);
    t += "\r\n";
  }
  WriteFile(dir.file("validacion_escenarios.xlt"), t);
  ASSERT_EQ(DetectPlotFileKind(dir.file("validacion_escenarios.xlt")), TPlotFileKind::Validation);
  const std::vector<TPlotChart> charts = ReadPlotFile(dir.file("validacion_escenarios.xlt"));
  ASSERT_EQ(charts.size(), 2u);
  ASSERT_EQ(charts[0].Series.size(), 15u);  // media, desv, q05, q50, q95: three each
  ASSERT_EQ(charts[1].Series.size(), 6u);   // asimetria, r1
  const TPlotSeries& hist = charts[0].Series[0];
  const TPlotSeries& band = charts[0].Series[1];
  const TPlotSeries& median = charts[0].Series[2];
  EXPECT_EQ(band.Style, TPlotStyle::Band);
  EXPECT_EQ(median.Style, TPlotStyle::Dashed);
  EXPECT_EQ(band.ColorOf, 0);
  EXPECT_EQ(median.ColorOf, 0);
  ASSERT_EQ(hist.Points.size(), 3u);
  ASSERT_EQ(band.Points.size(), 3u);
  for (int season = 1; season <= 3; ++season) {
    const size_t i = static_cast<size_t>(season - 1);
    EXPECT_EQ(hist.Points[i].X, season);
    EXPECT_EQ(hist.Points[i].Y, 10.0 * season);
    EXPECT_EQ(band.Lower[i].Y, 10.0 * season + 1);
    EXPECT_EQ(median.Points[i].Y, 10.0 * season + 2);
    EXPECT_EQ(band.Points[i].Y, 10.0 * season + 3);
  }
}

// A forecast table with a horizon: the forecast steps after it are left
// out, the history stays.
TEST(PlotData, ScenarioForecastUpToAHorizon) {
  TempDir dir;
  std::string t = "paso\tfecha\tserie\tmedia\tq05\tq20\tq50\tq80\tq95\r\n";
  for (int step = -2; step <= 4; ++step) {
    t += std::to_string(step) + "\t2010-0" + std::to_string(step + 3) + "-01\tS\t" + FormatReal(20 + step);
    for (int q = 0; q < 5; ++q) t += "\t" + (step <= 0 ? std::string() : FormatReal(20 + step + q));
    t += "\r\n";
  }
  WriteFile(dir.file("pronostico.xlt"), t);
  EXPECT_EQ(ReadScenarioForecastChart(dir.file("pronostico.xlt"), 1).Series[2].Points.size(), 4u);
  const TPlotChart two = ReadScenarioForecastChart(dir.file("pronostico.xlt"), 1, 2);
  EXPECT_EQ(two.Series[2].Points.size(), 2u);  // the median of steps 1 and 2
  EXPECT_EQ(two.Series[4].Points.size(), 3u);  // the observed steps -2 .. 0
}

// The monthly means' legend names the series of the file they came from;
// the spectrum's frequencies are in cycles per step, up to one half.
TEST(PlotData, MonthlyNamesAndSpectrumInCyclesPerStep) {
  TempDir dir;
  WriteFile(dir.file("s.txt"), SeriesText(104, {}));
  TMonthlyMeansParams mp;
  mp.SeriesFile = dir.file("s.txt");
  PromediosMensuales(mp, testutil::InDir(dir.path()));
  const TPlotChart means = ReadPlotFile(dir.file("promedios_mensuales.xlt")).at(0);
  ASSERT_EQ(means.Series.size(), 2u);
  EXPECT_EQ(means.Series[0].Name, "S1");
  EXPECT_EQ(means.Series[1].Name, "S2");
  EXPECT_EQ(means.Title, "Promedios mensuales: s.txt");
  H2f(dir.file("s.txt"), testutil::InDir(dir.path()));
  const TPlotChart h2f = ReadPlotFile(dir.file("h2f.xlt")).at(0);
  EXPECT_EQ(h2f.X.Title, "Frecuencia (ciclos por paso)");
  double most = 0;
  for (const TPlotPoint& p : h2f.Series[0].Points) most = std::max(most, p.X);
  EXPECT_GT(most, 0.45);
  EXPECT_LT(most, 0.5);
}

TEST(PlotCli, RendersPngAndSvg) {
  const std::string cli = TAMBORIL_CLI_PATH;
  const std::string plot = cli.substr(0, cli.rfind('/') + 1) + "tamboril-plot";
  if (!testutil::Exists(plot)) GTEST_SKIP() << "tamboril-plot is built with the window";
  TempDir dir;
  WriteFile(dir.file("s.txt"), SeriesText(60, {7, 8}));
  auto r = testutil::RunCli({"plot", "s.txt", "-o", "serie.png", "--width", "640", "--height", "400"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PngSize(testutil::ReadFile(dir.file("serie.png"))), (std::pair<uint32_t, uint32_t>{640, 400}));
  // -C DIR receives the output; SVG by the extension.
  TempDir out;
  r = testutil::RunCli({"-C", out.path(), "plot", "s.txt", "-o", "serie.svg"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string svg = testutil::ReadFile(out.file("serie.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("S2"), std::string::npos);  // the legend

  // Usage errors exit 2, failures 1 with the message.
  r = testutil::RunCli({"plot", "s.txt"}, dir.path());
  EXPECT_EQ(r.status, 2);
  r = testutil::RunCli({"plot", "s.txt", "-o", "x.gif"}, dir.path());
  EXPECT_EQ(r.status, 2);
  WriteFile(dir.file("u.xlt"), "hola\r\n");
  r = testutil::RunCli({"plot", "u.xlt", "-o", "u.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Archivo no graficable: u.xlt"), std::string::npos) << r.err;
  EXPECT_FALSE(testutil::Exists(dir.file("u.png")));
  // --horizon is for forecast files only.
  r = testutil::RunCli({"plot", "s.txt", "-o", "h.png", "--horizon", "2"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--horizon solo vale para un pron"), std::string::npos) << r.err;
  EXPECT_FALSE(testutil::Exists(dir.file("h.png")));
}

}  // namespace
}  // namespace tamboril
