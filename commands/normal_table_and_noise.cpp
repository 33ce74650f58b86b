// The Gaussian test ("gamma.txt", "serie_gaussiana_test.xlt") and the
// rectified-noise generator ("series_ruidorectificado.xls").
//
// "gamma.txt": a header of seven blanks and q * 0.01 (q = 0 .. 9) as 8.2;
// then 37 rows x0 = r * 0.1 (8.1) followed by NormalCdf(x0 + q * 0.01) as 9.6
// and a comma, ten per row, an empty line before rows 0, 5, 10 ...
// "serie_gaussiana_test.xlt": 20,000 lines, NormalQuantile of a uniform draw
// in the default real format.
// "series_ruidorectificado.xls": "1<TAB>NSeries", "4096<TAB>NPuntos",
// "1<TAB>Puntos por ciclo", "<TAB>Ruido", then 4096 lines k<TAB>y (12.1).
#include "commands/normal_table_and_noise.h"

#include <cstdint>
#include <random>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "core/configuration.h"
#include "core/errors.h"
#include "stats/distributions.h"
#include "text/number_format.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

double RunTimeRandom() {
  // Fixed seed: every run of the program draws the same sequence.
  static std::mt19937_64 generator(20130101u);
  // The 53 high bits as a fraction in [0, 1).
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

std::vector<double> RectifiedNoise(const std::function<double()>& uniform) {
  constexpr int kSamples = 4096;
  constexpr double dt = 0.001;
  constexpr double resistance = 1000;
  constexpr double capacitance = 0.00002;
  constexpr double amplitude = 1000;
  const double a = 1 - dt / (resistance * capacitance);  // kept from one sample to the next
  const double b = dt / (resistance * capacitance);      // share of the excess input added
  std::vector<double> out(kSamples);
  double v = 0;
  for (int k = 0; k < kSamples; ++k) {
    double y = a * v;
    const double u = (uniform() - 0.5) * amplitude;
    // The rectifier conducts only while the input exceeds the output.
    if (u > v) y += b * (u - v);
    out[k] = y;
    v = y;
  }
  return out;
}

TWrittenFiles TestDistribucionGaussiana(TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TFloatingPointScope fp;
  const TOutputPlace place = ctx.Output();
  {
    TTextWriter w(place, "gamma.txt");
    std::string& line = w.Buffer();
    line += "       ";
    for (int q = 0; q <= 9; ++q) AppendFixed(line, q * 0.01, 8, 2);
    w.EndLine();
    for (int r = 0; r <= 36; ++r) {
      if (r % 5 == 0) w.EndLine();
      const double x0 = r * 0.1;
      AppendFixed(line, x0, 8, 1);
      for (int q = 0; q <= 9; ++q) {
        AppendFixed(line, NormalCdf(x0 + q * 0.01), 9, 6);
        line += ',';
      }
      w.EndLine();
    }
    w.Close();
  }
  if constexpr (kConfiguration.GaussianSampleFile) {
    TTextWriter w(place, "serie_gaussiana_test.xlt");
    std::string& line = w.Buffer();
    for (int i = 0; i < 20000; ++i) {
      AppendReal(line, NormalQuantile(RunTimeRandom()));
      w.EndLine();
    }
    w.Close();
  }
  fp.Check();
  return entry.Written();
}

TWrittenFiles GenerarRuidoRectificado(TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TFloatingPointScope fp;
  const TOutputPlace place = ctx.Output();
  const std::vector<double> y = RectifiedNoise(RunTimeRandom);
  TTextWriter w(place, "series_ruidorectificado.xls");
  w.Int(1).Tab().Put("NSeries").EndLine();
  w.Int(static_cast<int64_t>(y.size())).Tab().Put("NPuntos").EndLine();
  w.Int(1).Tab().Put("Puntos por ciclo").EndLine();
  w.Tab().Put("Ruido").EndLine();
  std::string& line = w.Buffer();
  for (size_t k = 0; k < y.size(); ++k) {
    AppendInt(line, static_cast<int64_t>(k));
    line += '\t';
    AppendFixed(line, y[k], 12, 1);
    w.EndLine();
  }
  w.Close();
  fp.Check();
  return entry.Written();
}

}  // namespace tamboril
