// A history that does not start at the model's season 1: with
// --start-season K (the model's season of its first point) forecast,
// synthesize --from and validate give what they give for the history that
// starts at season 1; without it the seasons are misaligned, and the
// notice on standard error says which month is taken as season 1.
#include <string>
#include <vector>

#include "testutil.h"

using testutil::Lines;
using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;

namespace {

// The monthly example (from January) with its first `drop` points removed
// (and the start date moved on as many months), or, with `asGaps`, kept
// as gaps.
std::string Shifted(int drop, bool asGaps) {
  const std::vector<std::string> l = Lines(ReadFile(SourcePath("examples/nino_mensual.txt")));
  const int n = std::stoi(l[4]);
  std::string t = l[0] + "\r\n" + l[1] + "\r\n";
  t += asGaps ? l[2] : "1950\t" + std::to_string(1 + drop) + "\t1\t0\t0\t0";
  t += "\r\n" + l[3] + "\r\n" + std::to_string(asGaps ? n : n - drop) + "\r\n" + l[5] + "\r\n" + l[6] + "\r\n" +
       l[7] + "\r\n";
  int row = 0;
  for (int i = 1; i <= n; ++i) {
    const std::string& line = l[static_cast<size_t>(7 + i)];
    const std::string value = line.substr(line.find('\t') + 1);
    if (i <= drop && !asGaps) continue;
    t += std::to_string(++row) + "\t" + (i <= drop ? std::string("-1111") : value) + "\r\n";
  }
  return t;
}

struct TRun {
  std::string out, err;
};

TRun RunIn(const testutil::TempDir& dir, std::vector<std::string> args, const std::string& output) {
  std::vector<std::string> all = {"-C", dir.path()};
  all.insert(all.end(), args.begin(), args.end());
  const auto r = RunCli(all);
  EXPECT_EQ(r.status, 0) << r.err;
  return {ReadFile(dir.file(output)), r.err};
}

}  // namespace

TEST(CliStartSeason, HistoryFromJulyWithAndWithoutTheStartSeason) {
  testutil::TempDir dir;
  const std::string full = SourcePath("examples/nino_mensual.txt");
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--hours", "730", "--order", "2", full}).status, 0);
  const std::string model = dir.file("SintetizadorCEGH.txt");
  const std::string july = dir.file("desde_julio.txt"), gaps = dir.file("con_huecos.txt");
  testutil::WriteFile(july, Shifted(6, false));
  testutil::WriteFile(gaps, Shifted(6, true));

  // forecast: the same table from the whole history and from July with 7.
  const TRun f1 = RunIn(dir, {"forecast", "--horizon", "6", model, full}, "pronostico.xlt");
  const TRun f7 = RunIn(dir, {"forecast", "--horizon", "6", "--start-season", "7", model, july}, "pronostico.xlt");
  const TRun fWrong = RunIn(dir, {"forecast", "--horizon", "6", model, july}, "pronostico.xlt");
  EXPECT_EQ(f7.out, f1.out);
  EXPECT_NE(fWrong.out, f1.out);
  EXPECT_NE(f1.err.find("Estaci\xC3\xB3n 1 del modelo: enero (el primer punto de " + full +
                        ", 1950-01-01, se toma como estaci\xC3\xB3n 1; --start-season indica otra)."),
            std::string::npos)
      << f1.err;
  EXPECT_NE(f7.err.find("Estaci\xC3\xB3n 1 del modelo: enero (el primer punto de " + july +
                        ", 1950-07-01, se toma como estaci\xC3\xB3n 7;"),
            std::string::npos)
      << f7.err;
  EXPECT_NE(fWrong.err.find("Estaci\xC3\xB3n 1 del modelo: julio"), std::string::npos) << fWrong.err;

  // synthesize --from: the same series.
  const TRun s1 = RunIn(dir, {"synthesize", "--cycles", "3", "--from", full, model}, "series_sinteticas.txt");
  const TRun s7 = RunIn(dir, {"synthesize", "--cycles", "3", "--from", july, "--start-season", "7", model},
                      "series_sinteticas.txt");
  const TRun sWrong = RunIn(dir, {"synthesize", "--cycles", "3", "--from", july, model}, "series_sinteticas.txt");
  EXPECT_EQ(s7.out, s1.out);
  EXPECT_NE(sWrong.out, s1.out);

  // validate: the history from July with 7 is the history from January
  // whose first six months are gaps.
  const TRun v1 = RunIn(dir, {"validate", "--cycles", "20", gaps, model}, "validacion.xlt");
  const TRun v7 = RunIn(dir, {"validate", "--cycles", "20", "--start-season", "7", july, model}, "validacion.xlt");
  const TRun vWrong = RunIn(dir, {"validate", "--cycles", "20", july, model}, "validacion.xlt");
  EXPECT_EQ(v7.out, v1.out);
  EXPECT_NE(vWrong.out, v1.out);

  // A season beyond the cycle is refused.
  const auto bad = RunCli({"-C", dir.path(), "forecast", "--horizon", "1", "--start-season", "13", model, full});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Pronosticar: la estaci\xC3\xB3n inicial debe estar entre 1 y 12.\n");
}
