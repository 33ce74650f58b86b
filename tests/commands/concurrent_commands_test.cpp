// Two commands at once in one process: each runs on its own context (output
// place, threads, user formats, record of files and warnings) and writes
// exactly what it writes when it runs alone.
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "testutil.h"

using namespace tamboril;
using testutil::TempDir;

namespace {

// One job: identify the weekly example with its threshold written in the
// user's decimal separator, then validate the model.
struct TJob {
  int32_t threads;
  char decimal;
  bool variable;
};

std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = testutil::ReadFile(e.path().string());
  return out;
}

// Runs the job into `dir`; returns the files the context recorded and its
// warnings.
std::vector<std::string> RunJob(const TJob& job, const std::string& dir, std::vector<std::string>& warnings) {
  TCommandContext ctx(dir);
  ctx.Threads = job.threads;
  ctx.Formats.DecimalSeparator = job.decimal;
  ctx.Formats.ThousandSeparator = job.decimal == ',' ? '.' : ',';
  ctx.OnWarning = [](std::string_view) {};  // kept in the context only
  ctx.OnReport = [](std::string_view) {};
  TIdentifyTexts p;
  p.SeriesFile = testutil::SourcePath("examples/co2_semanal.txt");
  p.Threshold = std::string("-1111") + job.decimal + "0";
  p.VariableFilter = job.variable;
  const TIdentifyResult r = CrearModeloCEGH(p, ctx);
  std::vector<std::string> written = r.Written;
  warnings = ctx.Warnings();
  TValidateParams v;
  v.Synthesis.ModelFile = r.ModelFile;
  v.Synthesis.Cycles = 20;
  v.SeriesFile = p.SeriesFile;
  SintetizarYValidar(v, ctx);
  for (const std::string& f : ctx.Files().Written()) written.push_back(f);
  return written;
}

TEST(ConcurrentCommands, TwoContextsInTwoThreadsWriteWhatEachWritesAlone) {
  const TJob jobs[2] = {{1, ',', false}, {8, '.', true}};
  TempDir alone[2], together[2];
  std::vector<std::string> aloneWarnings[2], togetherWarnings[2], aloneWritten[2], togetherWritten[2];
  for (int k = 0; k < 2; ++k) aloneWritten[k] = RunJob(jobs[k], alone[k].path(), aloneWarnings[k]);
  for (int round = 0; round < 3; ++round) {
    std::thread second([&] { togetherWritten[1] = RunJob(jobs[1], together[1].path(), togetherWarnings[1]); });
    togetherWritten[0] = RunJob(jobs[0], together[0].path(), togetherWarnings[0]);
    second.join();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("job " + std::to_string(k) + ", round " + std::to_string(round));
      const auto a = Files(alone[k].path()), t = Files(together[k].path());
      ASSERT_EQ(a.size(), t.size());
      for (const auto& [name, bytes] : a) {
        // A model's cache records the identity of its text (inode, time).
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) continue;
        ASSERT_TRUE(t.count(name)) << name;
        EXPECT_TRUE(t.at(name) == bytes) << name;
      }
      // Each context recorded its own files, in its own folder, and its own
      // warnings.
      ASSERT_EQ(togetherWritten[k].size(), aloneWritten[k].size());
      for (size_t i = 0; i < aloneWritten[k].size(); ++i)
        EXPECT_EQ(std::filesystem::path(togetherWritten[k][i]).filename(),
                  std::filesystem::path(aloneWritten[k][i]).filename());
      for (const std::string& f : togetherWritten[k]) EXPECT_EQ(f.rfind(together[k].path(), 0), 0u) << f;
      EXPECT_EQ(togetherWarnings[k], aloneWarnings[k]);
    }
  }
  // The two jobs are different runs: fixed and variable filter.
  EXPECT_TRUE(Files(alone[0].path()).count("SintetizadorCEGH.txt"));
  EXPECT_TRUE(Files(alone[1].path()).count("SintetizadorCEGH_mc.txt"));
  EXPECT_FALSE(aloneWarnings[0].empty());
}

// A threshold typed with the user's separator reads with the context's
// formats, whatever the formats of the thread that started the command.
TEST(ConcurrentCommands, BoxTextsReadWithTheContextsSeparator) {
  TempDir dir;
  TCommandContext ctx(dir.path());
  ctx.Formats.DecimalSeparator = ',';
  ctx.Formats.ThousandSeparator = '.';
  ctx.OnWarning = [](std::string_view) {};
  ctx.OnReport = [](std::string_view) {};
  TIdentifyTexts p;
  p.SeriesFile = testutil::SourcePath("examples/co2_semanal.txt");
  p.Threshold = "-1111,0";
  EXPECT_NO_THROW(CrearModeloCEGH(p, ctx));
  p.Threshold = "-1111.0";
  EXPECT_THROW(CrearModeloCEGH(p, ctx), Exception);
  // The thread's own formats are back after the command.
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
}

}  // namespace
