// One command at a time writes a folder, and every folder a command writes
// into is cleared of the temporary files of dead runs: two identifications
// of different inputs into one folder at once leave the whole set of one of
// them; a command waits, saying so, while another holds the folder, or
// fails with --no-wait; a stale temporary file in a scenario folder (-o)
// goes at the next run that writes there.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "testutil.h"
#include "text/text_file.h"

using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

std::string Cli() { return std::string("'") + TAMBORIL_CLI_PATH + "'"; }

}  // namespace

TEST(OutputFolder, TwoIdentificationsAtOnceLeaveOneWholeSet) {
  TempDir root;
  // Two inputs that differ in every output: the example and its first 1500
  // points with other names.
  WriteFile(root.file("a.txt"), ReadFile(SourcePath("examples/co2_semanal.txt")));
  std::string b = ReadFile(SourcePath("examples/co2_semanal.txt"));
  b.replace(b.find("2284"), 4, "1500");
  b.replace(b.find("CO2\tdCO2"), 8, "X1\tX2");
  WriteFile(root.file("b.txt"), b);
  for (const char* d : {"refa", "refb", "both"}) fs::create_directory(root.file(d));
  ASSERT_EQ(RunCli({"-C", "refa", "identify", "a.txt"}, root.path()).status, 0);
  ASSERT_EQ(RunCli({"-C", "refb", "identify", "b.txt"}, root.path()).status, 0);
  const auto refA = FilesOf(root.file("refa")), refB = FilesOf(root.file("refb"));
  ASSERT_NE(refA, refB);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::string script = "{ " + Cli() + " -C both identify a.txt 2>ea.txt >/dev/null & " + Cli() +
                               " -C both identify b.txt 2>eb.txt >/dev/null & wait; } && ";
    ASSERT_EQ(RunCli({"--version"}, root.path(), script).status, 0);
    const auto got = FilesOf(root.file("both"));
    EXPECT_TRUE(got == refA || got == refB) << ReadFile(root.file("ea.txt")) << ReadFile(root.file("eb.txt"));
  }
}

// The folder is held by flock(1) for a second: --no-wait fails at once
// with the message and writes nothing; without it the command waits,
// saying so, and writes its table after the holder lets go.
TEST(OutputFolder, BusyFolderIsWaitedForOrRefusedWithNoWait) {
  TempDir root;
  WriteFile(root.file("co2.txt"), ReadFile(SourcePath("examples/co2_semanal.txt")));
  fs::create_directory(root.file("out"));
  // Under a wrapper (Valgrind) the program takes seconds to start: the
  // folder is held long enough for it to meet the holder.
  const bool wrapped = std::getenv("TAMBORIL_CLI_WRAPPER") != nullptr;
  const std::string hold = wrapped ? "{ flock out sleep 10 & } ; sleep 0.5; " : "{ flock out sleep 1 & } ; sleep 0.3; ";
  const auto refused = RunCli({"-C", "out", "--no-wait", "hurst", "co2.txt"}, root.path(), hold);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Otro comando est\xC3\xA1 escribiendo en "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("no se espera (--no-wait)"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(root.file("out/hurst.xlt")));
  const auto start = std::chrono::steady_clock::now();
  const auto waited = RunCli({"-C", "out", "hurst", "co2.txt"}, root.path(), hold);
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_NE(waited.err.find("Waiting for another command writing into "), std::string::npos) << waited.err;
  EXPECT_TRUE(fs::exists(root.file("out/hurst.xlt")));
}

// A temporary scenario of a dead run, three days old, in the folder of a
// scenario set (-o sc) inside the output directory.
TEST(OutputFolder, StaleTemporaryFilesGoFromEveryFolderWrittenInto) {
  TempDir root;
  WriteFile(root.file("m.txt"), ReadFile(SourcePath("examples/nino34/SintCEGH-mensual-nino34-fo1.txt")));
  fs::create_directories(root.file("out/sc"));
  const std::string stale = "out/sc/escenario_0001.txt.tamboril4194303-Ab12Cd";
  // A temporary file of a live process (this test) stays whatever its age;
  // one of a process that is gone is removed.
  const std::string young = "out/sc/escenario_0002.txt.tamboril" + std::to_string(::getpid()) + "-Zz99Yy";
  for (const std::string& f : {stale, young}) WriteFile(root.file(f), "resto");
  fs::last_write_time(root.file(stale), fs::file_time_type::clock::now() - std::chrono::hours(72));
  const auto r = RunCli({"-C", "out", "synthesize", "--scenarios", "2", "--cycles", "1", "-o", "sc", "m.txt"},
                        root.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(root.file(stale)));
  EXPECT_TRUE(fs::exists(root.file(young)));
  EXPECT_TRUE(fs::exists(root.file("out/sc/escenario_0002.txt")));
}
