// The output place: names under its directory in the resolved form the
// directory gives once entered, the same refusal of a directory that
// cannot be entered, and commands that write there without changing the
// current directory.
#include "text/output_place.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/commands.h"
#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;

namespace {

std::string CurrentDir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

TEST(OutputPlace, NamesUnderTheResolvedDirectory) {
  testutil::TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("link"));
  const std::string real = std::filesystem::canonical(dir.file("sub")).string();
  EXPECT_EQ(TOutputPlace().PathOf("x.xlt"), "x.xlt");
  EXPECT_EQ(TOutputPlace("").PathOf("x.xlt"), "x.xlt");
  // Given with "..", through a link or with a trailing "/": the same names.
  for (const std::string& given : {dir.file("sub"), dir.file("sub/../sub/"), dir.file("link")})
    EXPECT_EQ(TOutputPlace(given).PathOf("x.xlt"), real + "/x.xlt") << given;
  // An absolute name stays as it is.
  EXPECT_EQ(TOutputPlace(dir.file("sub")).PathOf("/tmp/y"), "/tmp/y");
}

// A place writes through the real disk unless made with another; its copies
// keep the disk it was made with.
TEST(OutputPlace, CarriesItsDisk) {
  struct TNoDisk final : TDiskInterface {
    ssize_t Write(int, const char*, size_t) override { return -1; }
    int Sync(int) override { return -1; }
    int Close(int) override { return -1; }
    int Rename(const std::string&, const std::string&) override { return -1; }
    int SyncDirectory(const std::string&) override { return -1; }
  } other;
  testutil::TempDir dir;
  EXPECT_EQ(&TOutputPlace().Disk(), &RealDisk());
  EXPECT_EQ(&TOutputPlace::AsGiven(dir.path()).Disk(), &RealDisk());
  const TOutputPlace place = TOutputPlace(dir.path()).WithDisk(other);
  const TOutputPlace copy = place;
  EXPECT_EQ(&copy.Disk(), &other);
  EXPECT_EQ(copy.PathOf("x.xlt"), TOutputPlace(dir.path()).PathOf("x.xlt"));
}

TEST(OutputPlace, RefusesWhatCannotBeEntered) {
  testutil::TempDir dir;
  std::ofstream(dir.file("plain")) << "x";
  EXPECT_THROW_MSG(TOutputPlace(dir.file("missing")), EInOutError,
                   "Error de entrada/salida en \"" + dir.file("missing") + "\": No such file or directory");
  EXPECT_THROW_MSG(TOutputPlace(dir.file("plain")), EInOutError,
                   "Error de entrada/salida en \"" + dir.file("plain") + "\": Not a directory");
}

TEST(OutputPlace, CommandsWriteThereAndLeaveTheCurrentDirectory) {
  testutil::TempDir dir;
  const std::string before = CurrentDir();
  TestDistribucionGaussiana(testutil::InDir(dir.path()));
  GenerarRuidoRectificado(testutil::InDir(dir.path()));
  EXPECT_EQ(CurrentDir(), before);
  EXPECT_TRUE(std::filesystem::exists(dir.file("gamma.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("series_ruidorectificado.xls")));
}

}  // namespace
