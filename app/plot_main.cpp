// tamboril-plot: draws the chart of a file written by one of the commands
// into a PNG or SVG file, without a display (offscreen platform). It is
// the drawing half of `tamboril-cli plot`, which checks the arguments and
// runs this program from beside itself.
//
// usage: tamboril-plot FILE OUT [--choice=N] [--horizon=H] [--seasons=N] [--width=W]
//        [--height=H] [--no-filter-below] [--threshold=EXPR]
// Exit status: 0 on success, 1 with the message on standard error, 2 on a
// usage error.
#include <QApplication>
#include <QFile>

#include <cstdio>
#include <exception>
#include <string>

#include "app/chart_panel.h"
#include "charts/chart_data.h"
#include "core/gap_threshold.h"
#include "commands/version.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/encoding.h"
#include "text/expression.h"

namespace {

const char kUsage[] =
    "usage: tamboril-plot FILE OUT [--choice=N] [--horizon=H] [--seasons=N] [--width=W] [--height=H]\n"
    "       [--no-filter-below] [--threshold=EXPR]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool Positive(const std::string& text, int& value) {
  try {
    value = tamboril::StrToInt(text);
  } catch (const std::exception&) {
    return false;
  }
  return value > 0;
}

}  // namespace

int main(int argc, char** argv) {
  tamboril::SaveUserFormatsFromEnvironment();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Date axes label the series' own clock times, not those of a time zone.
  qputenv("TZ", "UTC");
  std::string file, out, threshold = tamboril::kDefaultGapThresholdText;
  tamboril::TPlotOptions options;
  int32_t horizon = 0;  // given: a forecast's horizon, refused for other files
  int width = kSavedChartSize.width(), height = kSavedChartSize.height();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name, std::string& v) {
      const std::string prefix = std::string(name) + "=";
      if (a.compare(0, prefix.size(), prefix) != 0) return false;
      v = a.substr(prefix.size());
      return true;
    };
    std::string v;
    if (a == "--version") {
      std::fputs(tamboril::VersionText("tamboril-plot").c_str(), stdout);
      return 0;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("\n"
                 "Draws the chart of FILE, a file written by one of the commands, into\n"
                 "OUT (PNG, or SVG when OUT ends in .svg), without a display; it is the\n"
                 "drawing half of 'tamboril-cli plot', which checks the arguments.\n"
                 "Exit status: 0 on success, 1 with the message on standard error, 2\n"
                 "on a usage error.\n",
                 stdout);
      return 0;
    } else if (value("--horizon", v)) {
      if (!Positive(v, horizon)) return Usage();
    } else if (value("--choice", v)) {
      if (!Positive(v, options.Choice)) return Usage();
    } else if (value("--seasons", v)) {
      if (!Positive(v, options.Seasons)) return Usage();
    } else if (value("--width", v)) {
      if (!Positive(v, width)) return Usage();
    } else if (value("--height", v)) {
      if (!Positive(v, height)) return Usage();
    } else if (value("--threshold", v)) {
      threshold = v;
    } else if (a == "--no-filter-below") {
      options.FilterBelow = false;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else if (file.empty()) {
      file = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (file.empty() || out.empty()) return Usage();

  int qargc = 1;
  QApplication app(qargc, argv);
  try {
    if (options.FilterBelow) options.Threshold = tamboril::EvalToReal(threshold);
    if (horizon > 0) {
      // The horizon of PronosticoNino34-0712.xlt is its choice; that of
      // pronostico.xlt the last forecast step drawn.
      const tamboril::TPlotFileKind kind = tamboril::DetectPlotFileKind(file);
      if (kind == tamboril::TPlotFileKind::Forecast)
        options.Choice = horizon;
      else if (kind == tamboril::TPlotFileKind::ScenarioForecast)
        options.Horizon = horizon;
      else
        throw std::runtime_error("--horizon solo vale para un pron\xC3\xB3stico (PronosticoNino34-0712.xlt, "
                                 "pronostico.xlt): " + file);
    }
    const auto charts = tamboril::ReadPlotFile(file, options);
    const QString name = QFile::decodeName(QByteArray::fromStdString(out));
    if (!SaveCharts(charts, name, QSize(width, height)))
      throw std::runtime_error("No puedo escribir el archivo: " + out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", tamboril::ToDisplayText(e.what()).c_str());
    return 1;
  }
  return 0;
}
