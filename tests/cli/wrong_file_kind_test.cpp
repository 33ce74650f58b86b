// A file of the wrong kind is named with what it is: a series file given
// where a model is read, and a CSV table given to load.
#include <string>
#include <vector>

#include "testutil.h"

using testutil::RunCli;
using testutil::SourcePath;

TEST(CliWrongFileKind, EveryModelCommandNamesASeriesFile) {
  const std::string series = SourcePath("examples/co2_semanal.txt");
  const std::vector<std::vector<std::string>> commands = {
      {"show", series},
      {"synthesize", "--cycles", "1", series},
      {"validate", "--cycles", "1", series, series},
      {"forecast", "--horizon", "2", series, series},
      {"weibull", series},
      {"variance-test", series},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    testutil::TempDir dir;
    std::vector<std::string> all = {"-C", dir.path()};
    all.insert(all.end(), args.begin(), args.end());
    const auto r = RunCli(all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, series + " es un archivo de series, no un modelo CEGH.\n");
  }
}

TEST(CliWrongFileKind, LoadOfACsvTableNamesImportCsv) {
  testutil::TempDir dir;
  // By its name, and by its first line under another name.
  testutil::WriteFile(dir.file("tabla.csv"), "fecha,a\n2000-01-01,1\n2000-02-01,2\n");
  testutil::WriteFile(dir.file("tabla.dat"), "fecha;a\n2000-01-01;1\n2000-02-01;2\n");
  for (const char* name : {"tabla.csv", "tabla.dat"}) {
    SCOPED_TRACE(name);
    const auto r = RunCli({"load", dir.file(name)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.file(name) + " es una tabla CSV; import-csv la convierte en un archivo de series"),
              std::string::npos)
        << r.err;
  }
  // A series file that fails to load gets no such hint.
  testutil::WriteFile(dir.file("roto.txt"), "VERSION_FORMATO_SERIES:\t2\nx\n");
  const auto r = RunCli({"load", dir.file("roto.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("import-csv"), std::string::npos) << r.err;
}
