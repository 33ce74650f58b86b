// Every program answers --help and --version without a display, by its own
// name, with exit status 0.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct TAnswer {
  int status = -1;
  std::string out;
};

// Runs `program option` with no display and no platform chosen, its
// messages in English.
TAnswer Ask(const std::string& program, const std::string& option) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL LC_MESSAGES=en_US.UTF-8 "
                          "timeout 20 '" + program + "' " + option + " 2>/dev/null";
  TAnswer a;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return a;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) a.out.append(buf, n);
  const int st = ::pclose(p);
  a.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return a;
}

}  // namespace

TEST(CliProgramHelp, EveryProgramAnswersWithoutADisplay) {
  const std::string bin = TAMBORIL_BINARY_DIR;
  std::vector<std::string> programs;
  for (const char* rel : {"/cli/tamboril-cli", "/cli/tamboril-cli-earlier", "/cli/tamboril-plot", "/app/tamboril",
                          "/app/tamboril-earlier"})
    if (testutil::Exists(bin + rel)) programs.push_back(bin + rel);
  ASSERT_FALSE(programs.empty());
  for (const std::string& path : programs) {
    const std::string name = path.substr(path.rfind('/') + 1);
    SCOPED_TRACE(name);
    const TAnswer help = Ask(path, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
    const TAnswer version = Ask(path, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind(name + " (tamboril) ", 0), 0u) << version.out;
  }
  // A copy under another name calls itself by it in a command's help too.
  if (testutil::Exists(bin + "/cli/tamboril-cli-earlier")) {
    const TAnswer help = Ask(bin + "/cli/tamboril-cli-earlier", "show --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: tamboril-cli-earlier [-C DIR] show MODEL", 0), 0u) << help.out;
  }
}
