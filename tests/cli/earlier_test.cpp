// The differences of the earlier configuration, run against whichever
// command line this program was built with (the suite runs in both).
#include <string>

#include "core/errors.h"
#include "core/configuration.h"
#include "testutil.h"

using tamboril::kConfiguration;
using namespace testutil;

namespace {

// Two years of weekly values equal to their position (all distinct).
std::string RampFile() {
  std::string s = "VERSION_FORMATO_SERIES:\t2\r\n1\r\n2000\t1\t1\t0\t0\t0\r\n168\r\n104\r\n52\r\nx\r\nR\r\n";
  for (int j = 1; j <= 104; ++j) s += std::to_string(j) + "\t" + std::to_string(j) + "\r\n";
  return s;
}

// Fields of the model file's line "paso: <TAB>season ..." of series 1.
std::vector<std::string> DeformerLine(const std::string& model, int season) {
  for (const std::string& line : Lines(model)) {
    const auto f = Fields(line);
    if (f.size() > 2 && f[0] == "paso: " && f[1] == std::to_string(season)) return f;
  }
  return {};
}

}  // namespace

TEST(EarlierConfiguration, OptionsOfTheLargerWindowOnly) {
  TempDir dir;
  WriteFile(dir.file("r.txt"), RampFile());
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"identify", "--deformer-points", "100", dir.file("r.txt")}},
      {{"identify", "--filter-at-gauss", dir.file("r.txt")}},
      {{"identify", "--gauss-threshold", "5", dir.file("r.txt")}},
  };
  for (auto& c : cases) {
    std::vector<std::string> args = {"-C", dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, kConfiguration.Earlier ? 2 : 0) << c.args[1] << r.err;
  }
  // The Weibull command exists only in the current configuration.
  const CliResult w = RunCli({"-C", dir.path(), "weibull", dir.file("missing.txt")});
  EXPECT_EQ(w.status, kConfiguration.Earlier ? 2 : 1) << w.err;
}

TEST(EarlierConfiguration, DefaultPoolingAndDeformerPoints) {
  TempDir dir;
  WriteFile(dir.file("r.txt"), RampFile());
  const CliResult r = RunCli({"-C", dir.path(), "identify", dir.file("r.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto f = DeformerLine(ReadFile(dir.file("SintetizadorCEGH.txt")), 10);
  ASSERT_EQ(f.size(), 2u + 200u);  // 200 points in both configurations
  // Season 10 pools weeks 10 +- w of both years: with the initial
  // Overlapping (1 earlier, 3 now) its smallest value is week 9 or week 7.
  EXPECT_EQ(f[2], kConfiguration.Earlier ? "   9.000" : "   7.000");
  EXPECT_EQ(f.back(), kConfiguration.Earlier ? "  63.000" : "  65.000");
}
