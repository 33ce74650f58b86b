// tamboril-cli identify / eshy end to end on the shipped examples.
#include <cstdlib>
#include <string>
#include <vector>

#include "numeric/xmatdefs.h"
#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::Lines;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;
using tamboril::kEarlierConfiguration;

const std::string kWeekly = SourcePath("examples/co2_semanal.txt");
const std::string kMonthly = SourcePath("examples/nino34/serieNino34.txt");

// The run gets the temporary directory as its working directory and no -C, so the four output
// files must land where the command was started.
TEST(CliIdentify, WeeklyExampleWithTheDefaults) {
  TempDir dir;
  const auto r = RunCli({"identify", kWeekly}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"series_gaussianas.xlt", "Matriz_XXt.xlt", "btb.xlt", "SintetizadorCEGH.txt"})
    EXPECT_TRUE(Exists(dir.file(f))) << f;
  const std::vector<std::string> out = Lines(r.out);
  ASSERT_EQ(out.size(), 4u);  // the report of the two series, then the variance
  EXPECT_EQ(out[0].substr(0, 45), " Varianza y promedio de las series gaussianad");
  EXPECT_EQ(out[1].substr(0, 17), " varianza xg(1): ");
  const std::string& last = out.back();
  // strtod leaves end at the first character it cannot use, so a terminator there means the whole
  // last line is one number. An empty line would pass that check too, but it gives 0 and fails the
  // next one.
  char* end = nullptr;
  const double v = std::strtod(last.c_str(), &end);
  EXPECT_EQ(*end, '\0') << last;
  EXPECT_GT(v, 0);
  EXPECT_LT(v, 1);
  // For a value between 0 and 1 the leading "0." takes two characters, which leaves 15 of the 17
  // for digits.
  EXPECT_LE(last.size(), 17u);  // at most 15 significant digits
  EXPECT_NE(r.err.find("SintetizadorCEGH.txt"), std::string::npos);  // the note names the model
}

TEST(CliIdentify, OptionsThatChangeTheRun) {
  struct Case {
    std::vector<std::string> options;
    std::vector<const char*> files;
    bool currentOnly = false;  // options the earlier configuration rejects as usage errors
  };
  const Case cases[] = {
      {{"--b-method", "1"}, {"descuadre.xlt", "SintetizadorCEGH.txt"}},
      {{"--b-method", "2"}, {"SintetizadorCEGH.txt"}},
      {{"--analog", "--order", "2"}, {"SintetizadorCEGH.txt"}},
      {{"--analog-years", "1960,1961;1962 1970", "--analog-start-week", "1"}, {"SintetizadorCEGH.txt"}},
      {{"--variable"}, {"SintetizadorCEGH_mc.txt", "mab.xlt", "matricesA.xlt", "matricesB.xlt"}},
      {{"--filter-at-gauss", "--gauss-threshold", "-5", "--deformer-points", "50", "--threshold", "-1111+0"},
       {"SintetizadorCEGH.txt"}, true},
  };
  // Each case gets a fresh directory, so a model written by one set of options cannot satisfy the
  // file check of the next.
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"identify"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kWeekly);
    const auto r = RunCli(args, dir.path());
    // The exit status is the whole check here: a usage error writes no model, so the file checks
    // below must be skipped.
    if (kEarlierConfiguration && c.currentOnly) {
      EXPECT_EQ(r.status, 2) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.options[0] << ": " << r.err;
    for (const char* f : c.files) EXPECT_TRUE(Exists(dir.file(f))) << c.options[0] << ": " << f;
  }
}

TEST(CliIdentify, OutputDirectoryAndMonthlyData) {
  TempDir dir;
  // Here -C names the output directory instead of the working directory, and it has to come before
  // the subcommand.
  const auto r = RunCli({"-C", dir.path(), "identify", "--hours", "730", kMonthly});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(dir.file("SintetizadorCEGH.txt")));
  const std::string model = testutil::ReadFile(dir.file("SintetizadorCEGH.txt"));
  // The tab after 12 is part of the search, so a value such as 120 would not match. The line end
  // after 730 does the same below.
  EXPECT_NE(model.find("NPP\t12\t"), std::string::npos);
  EXPECT_NE(model.find("DurPasoSorteo\t730\r\n"), std::string::npos);
}

// Status 1 marks a run that failed and 2 a command line that was rejected. An order that is not a
// number ends with 1, while a B method outside the accepted choices ends with 2. All cases share
// one directory, because none may leave a model behind.
TEST(CliIdentify, Failures) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // start of standard error
  };
  const Case cases[] = {
      {{"identify", "no_such_file.txt"}, 1, "Nombre de Archivo Inv\xC3\xA1lido: no_such_file.txt\n"},
      {{"identify", "--order", "uno", kWeekly}, 1, "\"uno\""},
      {{"identify", "--threshold", "abc", kWeekly}, 1, "Error: no se puede evaluar \"abc\" a un n\xC3\xBAmero real\n"},
      {{"identify", "--b-method", "3", kWeekly}, 2, "tamboril-cli identify: option --b-method"},
      {{"identify"}, 2, "tamboril-cli identify: missing file argument"},
      {{"eshy", "--eshy-order", "1", SourcePath("examples/nino_mensual.txt")}, 1, "Range check error\n"},
  };
  for (const Case& c : cases) {
    const auto r = RunCli(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
    // Only the start is compared, since more text may follow the expected message. A shorter
    // output still fails, as substr then returns less than the expected text.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[1];
    EXPECT_FALSE(Exists(dir.file("SintetizadorCEGH.txt")));
  }
}

TEST(CliEshy, OneModelPerHorizon) {
  TempDir dir;
  // Order 2 must give horizons 1 and 2, each with a series file and a model. Both names keep the
  // input's file name with its extension.
  const auto r = RunCli({"eshy", "--eshy-order", "2", kWeekly}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"co2_semanal.txtserie_LikeESHY_H_1.txt", "co2_semanal.txtserie_LikeESHY_H_2.txt",
                        "CEGH_co2_semanal.txt_LikeESHY_H_1.txt", "CEGH_co2_semanal.txt_LikeESHY_H_2.txt"})
    EXPECT_TRUE(Exists(dir.file(f))) << f;
}

}  // namespace
