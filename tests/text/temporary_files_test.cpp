// Temporary files of outputs being written: a terminating signal removes
// them before the process ends (the window installs the same handler as
// the command line), and those of a process that is gone are cleared by a
// later run whatever their age.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "testutil.h"
#include "text/temporary_files.h"

namespace tamboril {
namespace {

namespace fs = std::filesystem;

int TemporaryFilesIn(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += IsTemporaryFileName(e.path().filename().string());
  return n;
}

TEST(TemporaryFiles, TerminatingSignalRemovesThem) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    testutil::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A process writing a large output, as the window does.
      RemoveTemporaryFilesOnSignals();
      std::string temp;
      int slot = -1;
      const int fd = CreateTemporaryFile(dir.path() + "/", "SintetizadorCEGH.txt", temp, slot);
      const char byte = fd >= 0 && slot >= 0 ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(TemporaryFilesIn(dir.path()), 1);
    ASSERT_EQ(::kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(TemporaryFilesIn(dir.path()), 0);
  }
}

// A file made a moment ago by a process that is gone is removed; one of a
// live process, and a name not of this program's form, are kept.
TEST(TemporaryFiles, StaleOnesGoWhateverTheirAge) {
  testutil::TempDir dir;
  const std::string dead = dir.file("modelo.txt.tamboril4194303-Ab12Cd");
  const std::string live = dir.file("modelo.txt.tamboril" + std::to_string(::getpid()) + "-Ab12Cd");
  const std::string other = dir.file("notas.tamboril4194303-x");
  for (const std::string& f : {dead, live, other}) testutil::WriteFile(f, "resto");
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace tamboril
