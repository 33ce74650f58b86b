// The command line's own texts (help, usage errors, notices, the files
// written) are Spanish unless the locale's messages are English; the
// program's messages and files are the same in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::CliResult;
using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;

// The languages the environment selects: LC_ALL, LC_MESSAGES and LANG, the
// first one set, English only when it names an en locale. Only C and
// C.UTF-8 are installed on the test machines, so the Spanish catalogue is
// found without the Spanish locale.
struct TSelection {
  const char* Environment;  // shell text run before the program
  bool English;
};
const TSelection kSelections[] = {
    {"unset LC_ALL LC_MESSAGES LANG; ", false},
    {"unset LC_ALL LC_MESSAGES; export LANG=C; ", false},
    {"unset LC_ALL LC_MESSAGES; export LANG=POSIX; ", false},
    {"unset LC_ALL LC_MESSAGES; export LANG=C.UTF-8; ", false},
    {"unset LC_ALL LC_MESSAGES; export LANG=es_ES.UTF-8; ", false},
    {"unset LC_ALL LC_MESSAGES; export LANG=fr_FR.UTF-8; ", false},
    {"unset LC_ALL LC_MESSAGES; export LANG=en_US.UTF-8; ", true},
    {"unset LC_ALL; export LC_MESSAGES=en; LANG=C; ", true},
    {"unset LC_ALL; export LC_MESSAGES=C.UTF-8 LANG=en_US.UTF-8; ", false},
    {"export LC_ALL=en_GB.UTF-8 LC_MESSAGES=C; ", true},
    {"export LC_ALL=C LC_MESSAGES=en_US.UTF-8; ", false},
    {"export LC_ALL= LC_MESSAGES=en_US.UTF-8; ", true},
};

CliResult RunIn(const std::vector<std::string>& args, const std::string& environment, const std::string& cwd = "") {
  // The prefix runs after RunCli's own locale settings and replaces them.
  return RunCli(args, cwd, environment);
}

TEST(CliLanguage, HelpAndUsageErrorsFollowTheMessagesLocale) {
  for (const TSelection& s : kSelections) {
    SCOPED_TRACE(s.Environment);
    const CliResult help = RunIn({"monthly-means", "--help"}, s.Environment);
    ASSERT_EQ(help.status, 0);
    const CliResult bad = RunIn({"monthly-means", "--bogus", "x.txt"}, s.Environment);
    EXPECT_EQ(bad.status, 2);
    const CliResult overview = RunIn({"--help"}, s.Environment);
    if (s.English) {
      EXPECT_EQ(help.out.rfind("usage: tamboril-cli [-C DIR] monthly-means FILE", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("  --no-filter-below  keep every value, gap marks included\n"), std::string::npos);
      EXPECT_EQ(bad.err.rfind("tamboril-cli monthly-means: unknown option --bogus\n\nusage: ", 0), 0u) << bad.err;
      EXPECT_NE(overview.out.find("\nCommands:\n  autoco           autocovariance of every series"), std::string::npos);
    } else {
      EXPECT_EQ(help.out.rfind("uso: tamboril-cli [-C DIR] monthly-means FILE", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("Lee el archivo de datos de series FILE y escribe \"promedios_mensuales.xlt\""),
                std::string::npos);
      EXPECT_NE(help.out.find("  --no-filter-below  conserva todos los valores, marcas de hueco incluidas\n"),
                std::string::npos);
      EXPECT_EQ(bad.err.rfind("tamboril-cli monthly-means: opción desconocida --bogus\n\nuso: ", 0), 0u) << bad.err;
      EXPECT_NE(overview.out.find("\nÓrdenes:\n  autoco           autocovarianza de cada serie"), std::string::npos);
    }
  }
}

// A refused option value (the message the window shows too), a notice of
// the command line and the files-written line, in each language.
TEST(CliLanguage, OptionValuesNoticesAndWrittenFiles) {
  const std::string english = "unset LC_ALL LC_MESSAGES; export LANG=en_US.UTF-8; ";
  const std::string spanish = "unset LC_ALL LC_MESSAGES LANG; ";
  const CliResult badEn = RunIn({"identify", "--order", "0", "x.txt"}, english);
  const CliResult badEs = RunIn({"identify", "--order", "0", "x.txt"}, spanish);
  EXPECT_EQ(badEn.err.rfind("tamboril-cli identify: option --order takes a whole number of at least 1 (got '0')\n", 0),
            0u) << badEn.err;
  EXPECT_EQ(badEs.err.rfind(
                "tamboril-cli identify: la opción --order admite un número entero de al menos 1 (se recibió '0')\n", 0),
            0u) << badEs.err;

  const std::string monthly = SourcePath("examples/nino_mensual.txt");
  TempDir en, es;
  const CliResult idEn = RunIn({"-C", en.path(), "identify", monthly}, english);
  const CliResult idEs = RunIn({"-C", es.path(), "identify", monthly}, spanish);
  ASSERT_EQ(idEn.status, 0) << idEn.err;
  ASSERT_EQ(idEs.status, 0) << idEs.err;
  EXPECT_NE(idEn.err.find("--hours 730 (HoursBetweenSamples of " + monthly + ")\n"), std::string::npos) << idEn.err;
  EXPECT_NE(idEs.err.find("--hours 730 (horas entre muestras de " + monthly + ")\n"), std::string::npos) << idEs.err;
  EXPECT_NE(idEn.err.find("\nFiles written: "), std::string::npos) << idEn.err;
  EXPECT_NE(idEs.err.find("\nArchivos escritos: "), std::string::npos) << idEs.err;
  // The program's own report and files do not change with the language.
  EXPECT_EQ(idEn.out, idEs.out);
  EXPECT_EQ(ReadFile(en.file("SintetizadorCEGH.txt")), ReadFile(es.file("SintetizadorCEGH.txt")));
}

// The program's own messages (a warning, a command's error) are Spanish
// in both languages, and the same.
TEST(CliLanguage, TheProgramsOwnMessagesAreTheSameInBoth) {
  const std::string weekly = SourcePath("examples/co2_semanal.txt");
  const CliResult en = RunIn({"hurst", weekly}, "unset LC_ALL LC_MESSAGES; export LANG=en_US.UTF-8; ");
  const CliResult es = RunIn({"hurst", weekly}, "unset LC_ALL LC_MESSAGES LANG; ");
  ASSERT_EQ(en.status, 0);
  ASSERT_EQ(es.status, 0);
  const auto warnings = [](const std::string& err) {
    std::vector<std::string> w;
    for (const std::string& line : testutil::Lines(err))
      if (line.rfind("Aviso", 0) == 0) w.push_back(line);
    return w;
  };
  ASSERT_FALSE(warnings(es.err).empty()) << es.err;
  EXPECT_EQ(warnings(en.err), warnings(es.err));
  const CliResult missingEn = RunIn({"load", "no_such_file.txt"}, "export LC_ALL=en_US.UTF-8; ");
  const CliResult missingEs = RunIn({"load", "no_such_file.txt"}, "export LC_ALL=C; ");
  EXPECT_EQ(missingEn.status, 1);
  EXPECT_EQ(missingEn.err, "No puedo abrir el archivo: no_such_file.txt\n");
  EXPECT_EQ(missingEs.err, missingEn.err);
}

// Every command's Spanish help, and the overview, fits in 79 columns (in
// characters: the accents are two bytes each in UTF-8).
TEST(CliLanguage, EverySpanishHelpLineFitsInSeventyNineColumns) {
  const std::string spanish = "unset LC_ALL LC_MESSAGES LANG; ";
  const CliResult overview = RunIn({"--help"}, spanish);
  ASSERT_EQ(overview.status, 0);
  std::vector<std::string> commands{""};
  bool listed = false;
  for (const std::string& line : testutil::Lines(overview.out)) {
    if (line == "Órdenes:") listed = true;
    else if (listed && line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  ASSERT_GT(commands.size(), 10u) << overview.out;
  for (const std::string& command : commands) {
    std::vector<std::string> args{"--help"};
    if (!command.empty()) args.insert(args.begin(), command);
    const CliResult help = RunIn(args, spanish);
    ASSERT_EQ(help.status, 0) << command;
    for (const std::string& line : testutil::Lines(help.out)) {
      size_t characters = 0;
      for (const char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(characters, 79u) << command << ": " << line;
    }
  }
}

// The usage errors of the newer commands and options, in each language.
TEST(CliLanguage, UsageErrorsOfImportAndScenarioOptions) {
  struct TCase {
    std::vector<std::string> Args;
    const char* English;
    const char* Spanish;
  };
  // The model exists: an option refused with --netcdf is told before the
  // model is read.
  const std::string model = SourcePath("examples/nino34/SintCEGH-mensual-nino34-fo1.txt");
  const TCase cases[] = {
      {{"import-netcdf", "--point", "0,0", "x.nc"}, "option --var is required", "la opción --var es obligatoria"},
      {{"import-netcdf", "--var", "t", "x.nc"}, "give one of --point and --box", "indique una de --point y --box"},
      {{"synthesize", "--first", "3", "m.txt"}, "option --first needs --scenarios",
       "la opción --first necesita --scenarios"},
      {{"synthesize", "--netcdf", "e.nc", model}, "option --netcdf needs --scenarios",
       "la opción --netcdf necesita --scenarios"},
      {{"synthesize", "--scenarios", "2", "--netcdf", "e.nc", "--single-file", model},
       "option --netcdf takes neither -o nor --single-file", "la opción --netcdf no admite -o ni --single-file"},
      {{"backtest", "m.txt", "h.txt"}, "--horizon H is required and must be at least 1",
       "--horizon H es obligatorio y debe ser al menos 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.English);
    const CliResult en = RunIn(c.Args, "unset LC_ALL LC_MESSAGES; export LANG=en_US.UTF-8; ");
    const CliResult es = RunIn(c.Args, "unset LC_ALL LC_MESSAGES LANG; ");
    EXPECT_EQ(en.status, 2);
    EXPECT_EQ(es.status, 2);
    const std::string prefix = "tamboril-cli " + c.Args[0] + ": ";
    EXPECT_EQ(en.err.rfind(prefix + c.English + "\n", 0), 0u) << en.err;
    EXPECT_EQ(es.err.rfind(prefix + c.Spanish + "\n", 0), 0u) << es.err;
  }
}

}  // namespace
