// The identifications give the same files, byte for byte, whatever the
// number of threads (real weekly data with gaps; fixed and per-season
// filters, the order selection).
#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;

// The three tests share this one input, which none of them writes to.
const std::string kWeekly = SourcePath("examples/co2_semanal.txt");

TEST(CliThreads, OutputsAreTheSameForOneTwoAndEightThreads) {
  const std::vector<std::vector<std::string>> runs = {
      {"identify", "--order", "2", kWeekly},
      {"identify", "--variable", "--order", "2", kWeekly},
      {"select-order", "--max-order", "4", kWeekly},
  };
  for (const auto& run : runs) {
    TempDir one;
    auto args = run;
    // The option goes in right after the command's name, so the count sits at args[2], where the
    // loop below replaces it with 2 and then 8. args is a copy; run keeps the original words for
    // the failure messages.
    args.insert(args.begin() + 1, {"--threads", "1"});
    const auto r1 = RunCli(args, one.path());
    ASSERT_EQ(r1.status, 0) << r1.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(one.path())) names.push_back(e.path().filename());
    // The names listed here drive the comparison below, so a run that left no files would make it
    // pass without comparing anything.
    ASSERT_GE(names.size(), 3u) << run[0];
    for (const char* threads : {"2", "8"}) {
      TempDir dir;
      args[2] = threads;
      const auto r = RunCli(args, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, r1.out) << run[1] << " " << threads;
      for (const std::string& n : names)
        EXPECT_TRUE(ReadFile(dir.file(n)) == ReadFile(one.file(n))) << run[1] << " " << threads << " " << n;
    }
  }
}

TEST(CliThreads, LoadReadsTheSameValuesOnOneAndEightThreads) {
  const auto r1 = RunCli({"load", "--threads", "1", kWeekly});
  ASSERT_EQ(r1.status, 0) << r1.err;
  const auto r8 = RunCli({"load", "--threads", "8", kWeekly});
  EXPECT_EQ(r8.status, 0) << r8.err;
  EXPECT_EQ(r8.out, r1.out);
}

TEST(CliThreads, ThreadCountMustBeAWholeNumberInRange) {
  for (const char* command : {"identify", "load"})
    for (const char* bad : {"-1", "x", "5000"}) {
      const auto r = RunCli({command, "--threads", bad, kWeekly});
      // Status 2 marks a bad option value, as opposed to the 1 of a command that fails on its
      // data.
      EXPECT_EQ(r.status, 2) << command << " " << bad;
    }
}

}  // namespace
