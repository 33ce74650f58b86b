// tamboril-cli identify / eshy end to end on the shipped examples.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/configuration.h"
#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::Lines;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;
using tamboril::kConfiguration;

const std::string kWeekly = SourcePath("examples/co2_semanal.txt");
const std::string kMonthly = SourcePath("examples/nino34/serieNino34.txt");

TEST(CliIdentify, WeeklyExampleWithTheDefaults) {
  TempDir dir;
  // Without -C the outputs land in the working directory, which RunCli sets to the temporary one
  // here.
  const auto r = RunCli({"identify", kWeekly}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"series_gaussianas.xlt", "Matriz_XXt.xlt", "btb.xlt", "SintetizadorCEGH.txt"})
    EXPECT_TRUE(Exists(dir.file(f))) << f;
  const std::vector<std::string> out = Lines(r.out);
  // This stops the test on a wrong count, since the lines below index into the output.
  ASSERT_EQ(out.size(), 4u);  // the report of the two series, then the variance
  EXPECT_EQ(out[0].substr(0, 45), " Varianza y promedio de las series gaussianad");
  EXPECT_EQ(out[1].substr(0, 17), " varianza xg(1): ");
  const std::string& last = out.back();
  char* end = nullptr;
  const double v = std::strtod(last.c_str(), &end);
  // strtod must stop at the terminator, which shows that the whole line is a number. An empty line
  // would pass this check too, but its value 0 fails the next one.
  EXPECT_EQ(*end, '\0') << last;
  EXPECT_GT(v, 0);
  EXPECT_LT(v, 1);
  // For a value such as 0.123456789012345 the zero and the point add two characters to the 15
  // digits, hence 17.
  EXPECT_LE(last.size(), 17u);  // at most 15 significant digits
  EXPECT_NE(r.err.find("SintetizadorCEGH.txt"), std::string::npos);  // the note names the model
}

TEST(CliIdentify, OptionsThatChangeTheRun) {
  struct Case {
    std::vector<std::string> options;
    std::vector<const char*> files;
    bool currentOnly = false;  // options the earlier configuration rejects as usage errors
  };
  // Entries that leave out the third member get currentOnly = false and must succeed in both
  // configurations.
  const Case cases[] = {
      {{"--b-method", "1"}, {"descuadre.xlt", "SintetizadorCEGH.txt"}},
      {{"--b-method", "2"}, {"SintetizadorCEGH.txt"}},
      {{"--analog", "--order", "2"}, {"SintetizadorCEGH.txt"}},
      {{"--analog-years", "1960,1961;1962 1970", "--analog-start-week", "1"}, {"SintetizadorCEGH.txt"}},
      {{"--variable"}, {"SintetizadorCEGH_mc.txt", "mab.xlt", "matricesA.xlt", "matricesB.xlt"}},
      {{"--filter-at-gauss", "--gauss-threshold", "-5", "--deformer-points", "50", "--threshold", "-1111+0"},
       {"SintetizadorCEGH.txt"}, true},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so a file left by an earlier option cannot satisfy the
    // check for a later one.
    TempDir dir;
    std::vector<std::string> args = {"identify"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kWeekly);
    const auto r = RunCli(args, dir.path());
    // In the earlier configuration the rejected options must end in a usage error. No files are
    // expected then, so the file checks are skipped.
    if (kConfiguration.Earlier && c.currentOnly) {
      EXPECT_EQ(r.status, 2) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.options[0] << ": " << r.err;
    for (const char* f : c.files) EXPECT_TRUE(Exists(dir.file(f))) << c.options[0] << ": " << f;
  }
}

TEST(CliIdentify, OutputDirectoryAndMonthlyData) {
  TempDir dir;
  const auto r = RunCli({"-C", dir.path(), "identify", "--hours", "730", kMonthly});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(dir.file("SintetizadorCEGH.txt")));
  const std::string model = testutil::ReadFile(dir.file("SintetizadorCEGH.txt"));
  // A step of 730 hours fits 12 times into a year of 8760 hours. The closing tab keeps a longer
  // number such as 120 from matching.
  EXPECT_NE(model.find("NPP\t12\t"), std::string::npos);
  EXPECT_NE(model.find("DurPasoSorteo\t730\r\n"), std::string::npos);
}

TEST(CliIdentify, OptionValuesCheckedWhenParsed) {
  TempDir dir;
  // The err text only has to occur somewhere in standard error, so a case may give just the start
  // of a message.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // in standard error
  };
  const std::string usage = testutil::CliName() + " identify: option ";
  // Status 2 marks a command line refused while it is parsed, status 1 a run that started and was
  // refused later. Thus --order 0 ends with 2, while --order 100000 is a valid whole number and
  // ends with 1.
  const Case cases[] = {
      // Not a number, out of range, or asking for absurd memory: usage
      // errors that name the option and what it takes.
      {{"identify", "--order", "uno", kWeekly}, 2, usage + "--order takes a whole number of at least 1 (got 'uno')"},
      {{"identify", "--order", "0", kWeekly}, 2, usage + "--order takes a whole number of at least 1"},
      {{"identify", "--order", "99999999999", kWeekly}, 2, usage + "--order takes a whole number of at least 1"},
      {{"identify", "--overlapping", "-1", kWeekly}, 2, usage + "--overlapping takes a whole number of at least 0"},
      {{"identify", "--hours", "0", kWeekly}, 2, usage + "--hours takes a whole number of at least 1"},
      {{"identify", "--hours", "7.5", kWeekly}, 2, usage + "--hours takes a whole number of at least 1"},
      {{"identify", "--width", "1000000", kWeekly}, 2, usage + "--width takes a whole number from 0 to 100"},
      {{"identify", "--threshold", "abc", kWeekly}, 2, usage + "--threshold takes a number"},
      {{"identify", "--b-method", "3", kWeekly}, 2, usage + "--b-method takes a whole number from 0 to 2"},
      {{"identify"}, 2, testutil::CliName() + " identify: missing file argument"},
      // Limits that depend on the data: the command refuses them.
      {{"identify", "--order", "100000", kWeekly}, 1, "eOrdenDelFiltro (--order) 100000: "},
      {{"eshy", "--eshy-order", "0", kWeekly}, 2,
       testutil::CliName() + " eshy: option --eshy-order takes a whole number of at least 1"},
      {{"eshy", "--eshy-order", "1", SourcePath("examples/nino_mensual.txt")}, 1, "Range check error\n"},
  };
  for (const Case& c : cases) {
    const auto r = RunCli(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // All cases share one directory, because none of them may write a model. Once a file appeared,
    // the later cases would fail here as well.
    EXPECT_FALSE(Exists(dir.file("SintetizadorCEGH.txt")));
  }
  // The earlier configuration does not accept --deformer-points. In the current one, 1 falls below
  // the parser's minimum of 2 and gives status 2, while 100000000 passes the parser and is refused
  // by the command with status 1.
  if (!kConfiguration.Earlier) {
    const auto r = RunCli({"identify", "--deformer-points", "1", kWeekly}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(usage + "--deformer-points takes a whole number of at least 2"), std::string::npos) << r.err;
    const auto big = RunCli({"identify", "--deformer-points", "100000000", kWeekly}, dir.path());
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("eNP_Deformadores (--deformer-points) 100000000: "), std::string::npos) << big.err;
  }
}

TEST(CliIdentify, MissingFileIsReportedAlikeByEveryCommand) {
  TempDir dir;
  std::vector<std::vector<std::string>> commands = {
      {"identify"}, {"eshy"}, {"select-order"}, {"hurst"}, {"autoco"}, {"h2f"}, {"monthly-means"},
      {"load"}, {"variance-test"}, {"synthesize"}, {"validate", "no_such_file.txt"}};
  if (!kConfiguration.Earlier) commands.push_back({"weibull"});
  // The arguments are taken by value because the file name is appended to them.
  for (std::vector<std::string> args : commands) {
    args.push_back("no_such_file.txt");
    const auto r = RunCli(args, dir.path());
    EXPECT_EQ(r.status, 1) << args[0];
    // The whole of standard error is compared, so an additional note or warning from any command
    // would fail the test.
    EXPECT_EQ(r.err, "No puedo abrir el archivo: no_such_file.txt\n") << args[0];
  }
}

TEST(CliIdentify, StepComesFromTheFileUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string step;  // DurPasoSorteo written
    std::string note;  // on standard error
  } cases[] = {
      {{"identify", kMonthly}, "730", "--hours 730 (HoursBetweenSamples of " + kMonthly + ")"},
      {{"identify", kWeekly}, "168", "--hours 168 (HoursBetweenSamples of " + kWeekly + ")"},
      {{"identify", "--hours", "24", kMonthly}, "24", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto r = RunCli(c.args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string model = testutil::ReadFile(dir.file("SintetizadorCEGH.txt"));
    // The tab before and the line end after the number make the match exact, so 24 is not found
    // inside a longer value.
    EXPECT_NE(model.find("DurPasoSorteo\t" + c.step + "\r\n"), std::string::npos) << c.step;
    if (!c.note.empty()) {
      EXPECT_NE(r.err.find(c.note + "\n"), std::string::npos) << r.err;
    } else {
      // The given step differs from the file's: a warning says so.
      EXPECT_EQ(r.err.find("--hours 24 ("), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Aviso: DurPasoSorteo 24"), std::string::npos) << r.err;
    }
  }
}

TEST(CliEshy, OneModelPerHorizon) {
  TempDir dir;
  const auto r = RunCli({"eshy", "--eshy-order", "2", kWeekly}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Order 2 gives horizons 1 and 2, each with a series file and a model file. The input's full
  // name, extension included, is built into the output names, hence the .txt in the middle.
  for (const char* f : {"co2_semanal.txtserie_LikeESHY_H_1.txt", "co2_semanal.txtserie_LikeESHY_H_2.txt",
                        "CEGH_co2_semanal.txt_LikeESHY_H_1.txt", "CEGH_co2_semanal.txt_LikeESHY_H_2.txt"})
    EXPECT_TRUE(Exists(dir.file(f))) << f;
}

}  // namespace
