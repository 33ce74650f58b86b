// The guide in docs/ runs as written: its sh blocks, in order, in a fresh
// folder laid out as a checkout (examples/ and build/cli/), and every
// picture and page it refers to exists.
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "testutil.h"

using testutil::Exists;
using testutil::ReadFile;
using testutil::SourcePath;

TEST(Guide, CommandsRunAsWrittenAndItsLinksExist) {
  const std::string cli = TAMBORIL_CLI_PATH;
  const std::string cliDir = cli.substr(0, cli.rfind('/'));
  if (!Exists(cliDir + "/tamboril-plot")) GTEST_SKIP() << "the guide draws charts: tamboril-plot is built with the window";
  testutil::TempDir root;
  const std::string r = root.path();
  const std::string setup = "ln -s '" + SourcePath("examples") + "' '" + r + "/examples' && mkdir -p '" + r +
                            "/build' && ln -s '" + cliDir + "' '" + r + "/build/cli'";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  const std::string cmd = "cd '" + r + "' && '" + SourcePath("scripts/guide_commands.sh") + "' '" +
                          SourcePath("docs/guide.md") + "' | bash -e -x >'" + r + "/log' 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << ReadFile(r + "/log");
  const std::string log = ReadFile(r + "/log");
  EXPECT_NE(log.find("+ tamboril-cli forecast"), std::string::npos) << "the last steps did not run:\n" << log;
  for (const char* f : {"nino.txt", "SintetizadorCEGH.txt", "validacion.xlt", "sinteticas.csv", "pronostico.xlt",
                        "serie.png", "validacion.png", "deformadores.png", "pronostico.png"})
    EXPECT_TRUE(Exists(r + "/trabajo/" + f)) << f;

  // Pictures and pages the guide links to are in docs/.
  const std::string guide = ReadFile(SourcePath("docs/guide.md"));
  const std::regex link(R"(\]\(([^)#]+)\))");
  int links = 0;
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), link); it != std::sregex_iterator(); ++it, ++links)
    EXPECT_TRUE(Exists(SourcePath("docs/" + (*it)[1].str()))) << (*it)[1].str();
  EXPECT_GE(links, 6);

  const auto help = testutil::RunCli({"--help"});
  EXPECT_NE(help.out.find("docs/"), std::string::npos);
}
