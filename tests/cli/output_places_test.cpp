// Where outputs go: export-csv -o - on standard output, a scenario set
// into missing parent directories, and plot naming the file it drew.
#include <string>

#include "testutil.h"

using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;

// Runs the same export twice, to a named file and to "-", and compares the bytes, so anything
// extra printed on standard output would fail the test.
TEST(CliOutputPlaces, ExportToStandardOutputIsTheFileExported) {
  testutil::TempDir dir;
  const std::string series = SourcePath("examples/nino_mensual.txt");
  const auto toFile = RunCli({"-C", dir.path(), "export-csv", "-o", "tabla.csv", series});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  const auto toStdout = RunCli({"-C", dir.path(), "export-csv", "-o", "-", series});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, ReadFile(dir.file("tabla.csv")));
  EXPECT_EQ(toStdout.err, "");
  // "-" must not be taken as a file name inside the output directory.
  EXPECT_FALSE(testutil::Exists(dir.file("-")));
}

// The identification has to run first: it writes the model that synthesize reads. The model is
// passed by its full path, while a/b/c is relative and must appear under the -C directory, none of
// its three levels existing beforehand.
TEST(CliOutputPlaces, ScenarioSetCreatesMissingParents) {
  testutil::TempDir dir;
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--hours", "730", SourcePath("examples/nino_mensual.txt")}).status,
            0);
  const auto r = RunCli({"-C", dir.path(), "synthesize", "--scenarios", "2", "--cycles", "1", "-o", "a/b/c",
                         dir.file("SintetizadorCEGH.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testutil::Exists(dir.file("a/b/c/escenario_0001.txt")));
  EXPECT_TRUE(testutil::Exists(dir.file("a/b/c/escenario_0002.txt")));
}

TEST(CliOutputPlaces, PlotNamesTheFileItWrote) {
  const std::string plot = std::string(TAMBORIL_BINARY_DIR) + "/cli/tamboril-plot";
  // plot depends on a separate program that some builds lack, so its absence skips the test.
  if (!testutil::Exists(plot)) GTEST_SKIP() << "built without the window";
  testutil::TempDir dir;
  const auto r = RunCli({"-C", dir.path(), "plot", SourcePath("examples/nino_mensual.txt"), "-o", "serie.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testutil::Exists(dir.file("serie.svg")));
  // The notice gives the path joined to the -C directory, not the bare name passed to -o.
  EXPECT_NE(r.err.find("File written: " + dir.file("serie.svg") + "\n"), std::string::npos) << r.err;
}
