// cmake --install into a temporary prefix: the programs, the hook library,
// the examples, the documentation, the man pages and the desktop entry are
// there, and the installed command line runs on the installed examples.
#include <sys/wait.h>

#include <cstdlib>

#include "testutil.h"

using testutil::Exists;
using testutil::ReadFile;

namespace {

struct TShell {
  int status;
  std::string out;
};

TShell Shell(const std::string& command, const testutil::TempDir& io) {
  const std::string cmd = command + " </dev/null >" + io.file("sh.out") + " 2>&1";
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(io.file("sh.out"))};
}

}  // namespace

TEST(Install, InstalledCommandLineRunsOnInstalledExamples) {
  testutil::TempDir prefix, work, io;
  const std::string p = prefix.path();
  auto r = Shell(std::string("'") + TAMBORIL_CMAKE_COMMAND + "' --install '" + TAMBORIL_BINARY_DIR + "' --prefix '" + p + "'", io);
  ASSERT_EQ(r.status, 0) << r.out;

  for (const char* f : {"bin/tamboril-cli", "bin/tamboril-cli-earlier", "share/tamboril/examples/co2_semanal.txt",
                        "share/tamboril/examples/nino_mensual.csv", "share/tamboril/examples/nino34/serieNino34.txt",
                        "share/doc/tamboril/guide.md", "share/doc/tamboril/README.md",
                        "share/doc/tamboril/encodings.md", "share/man/man1/tamboril-cli.1",
                        "share/man/man1/tamboril-cli-forecast.1", "share/locale/es/LC_MESSAGES/tamboril-cli.mo"})
    EXPECT_TRUE(Exists(p + "/" + f)) << f;
  if (Exists(std::string(TAMBORIL_BINARY_DIR) + "/app/tamboril")) {
    for (const char* f : {"bin/tamboril", "bin/tamboril-plot", "lib/libplanillas.so", "share/applications/tamboril.desktop",
                          "share/icons/hicolor/scalable/apps/tamboril.svg"})
      EXPECT_TRUE(Exists(p + "/" + f)) << f;
  }
  EXPECT_FALSE(Exists(p + "/share/tamboril/examples/nino34/SintCEGH-mensual-nino34-fo1.bin"));
  // The man pages have a synopsis, and the description only the help's text.
  for (const char* page : {"tamboril-cli.1", "tamboril-cli-show.1"}) {
    const std::string man = ReadFile(p + "/share/man/man1/" + page);
    EXPECT_NE(man.find(".SH SYNOPSIS\n"), std::string::npos) << page;
    EXPECT_EQ(man.find("current configuration"), std::string::npos) << page;
  }
  // They are in the program's language, Spanish.
  EXPECT_NE(ReadFile(p + "/share/man/man1/tamboril-cli-show.1").find("Imprime, en unas pocas l\xC3\xADneas"),
            std::string::npos);
  // The installed command line finds the installed catalogue.
  r = Shell("cd '" + work.path() + "' && env -u LC_ALL -u LC_MESSAGES -u LANG '" + p + "/bin/tamboril-cli' --help", io);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("uso: tamboril-cli ", 0), 0u) << r.out;

  const std::string cli = "cd '" + work.path() + "' && env -u TAMBORIL_NINO34_DIR '" + p + "/bin/tamboril-cli' ";
  r = Shell(cli + "--version", io);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("tamboril-cli (tamboril) ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("current configuration"), std::string::npos);

  // The predictor finds its data in the installed examples by itself.
  r = Shell(cli + "predict-nino34", io);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Exists(work.file("PronosticoNino34-0712.xlt")));

  r = Shell(cli + "import-csv '" + p + "/share/tamboril/examples/nino_mensual.csv' && " + "'" + p +
                "/bin/tamboril-cli' identify --hours 730 nino_mensual.txt && '" + p +
                "/bin/tamboril-cli' show SintetizadorCEGH.txt",
            io);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("radio espectral: "), std::string::npos) << r.out;
}
