// Outputs on a disk that fails: a failed write, sync, close, rename or
// directory sync of each kind of output (a writer committing on the
// command's thread, one under deferred commits, a file written whole, a
// series file) leaves the earlier file as it was, no temporary file, and
// the error the user sees; and every new name is synced into its
// directory before the command learns it is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/csv_files.h"
#include "core/errors.h"
#include "model/series_file.h"
#include "testutil.h"
#include "text/command_files.h"
#include "text/deferred_commits.h"
#include "text/disk.h"
#include "text/output_place.h"
#include "text/temporary_files.h"
#include "text/text_writer.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

enum TOp { kWrite, kSync, kClose, kRename, kSyncDirectory, kOps };
const char* const kOpNames[kOps] = {"write", "sync", "close", "rename", "directory sync"};

// The real disk, except that the `nth` call (from 1) of `failing` fails
// with `err`; a failed close still releases the descriptor, as close(2)
// does. It logs the renames and directory syncs, in order.
class TFailingDisk final : public TDiskInterface {
 public:
  TFailingDisk() = default;
  TFailingDisk(TOp failing, int nth, int err = EIO) : failing_(failing), nth_(nth), err_(err) {}

  ssize_t Write(int fd, const char* p, size_t n) override {
    return Fails(kWrite) ? -1 : RealDisk().Write(fd, p, n);
  }
  int Sync(int fd) override { return Fails(kSync) ? -1 : RealDisk().Sync(fd); }
  int Close(int fd) override {
    const int rc = RealDisk().Close(fd);
    return Fails(kClose) ? -1 : rc;
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (Fails(kRename)) return -1;
    const int rc = RealDisk().Rename(from, to);
    if (rc == 0) Log("rename " + to);
    return rc;
  }
  int SyncDirectory(const std::string& dir) override {
    if (Fails(kSyncDirectory)) return -1;
    const int rc = RealDisk().SyncDirectory(dir);
    if (rc == 0) Log("sync " + dir);
    return rc;
  }

  int Calls(TOp op) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[op];
  }
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  bool Fails(TOp op) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (++calls_[op] != nth_ || op != failing_) return false;
    errno = err_;
    return true;
  }
  void Log(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }

  TOp failing_ = kOps;
  int nth_ = 0;
  int err_ = EIO;
  mutable std::mutex mutex_;
  std::array<int, kOps> calls_{};
  std::vector<std::string> events_;
};

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

std::string InOutMessage(const std::string& shown, int err) {
  return "Error de entrada/salida en \"" + shown + "\": " + std::strerror(err);
}

// Three blocks of 1 MiB and a line: several writes of the file.
void WriteNewText(TTextWriter& w) {
  for (char c : {'a', 'b', 'c'}) w.Write(std::string(size_t(1) << 20, c));
  w.Line("end");
}
std::string NewText() {
  return std::string(size_t(1) << 20, 'a') + std::string(size_t(1) << 20, 'b') + std::string(size_t(1) << 20, 'c') +
         "end\r\n";
}

struct TFailure {
  TOp op;
  int nth;  // 0: the last write of the file
};
// The first write, the last one (made by the commit itself when the writer
// commits on the command's thread) and every later step of the commit.
const TFailure kFailures[] = {{kWrite, 1}, {kWrite, 0}, {kSync, 1}, {kClose, 1}, {kRename, 1}, {kSyncDirectory, 1}};

// How an output reaches the disk: each writes NewText() as "salida.xlt" of
// the place in `writes` writes, and a deferred one also a second file
// "otra.xlt" after it.
struct TKind {
  const char* name;
  bool deferred;
  int writes;
  std::function<void(const TOutputPlace&)> write;
};

const TKind kKinds[] = {
    {"writer", false, 4,
     [](const TOutputPlace& place) {
       TTextWriter w(place, "salida.xlt");
       WriteNewText(w);
       w.Close();
     }},
    {"deferred writer", true, 4,
     [](const TOutputPlace& place) {
       {
         TTextWriter w(place, "salida.xlt");
         WriteNewText(w);
         w.Close();
       }
       TTextWriter other(place, "otra.xlt");
       other.Line("new other");
       other.Close();
     }},
    {"whole file", false, 1, [](const TOutputPlace& place) { WriteWholeFile(place, "salida.xlt", NewText()); }},
};

TEST(DiskFailures, EachStepOfEachKindOfOutput) {
  for (const TKind& kind : kKinds) {
    for (const TFailure& f : kFailures) {
      const int nth = f.nth == 0 ? kind.writes : f.nth;
      SCOPED_TRACE(std::string(kind.name) + ", " + kOpNames[f.op] + " " + std::to_string(nth));
      TempDir dir;
      WriteFile(dir.file("salida.xlt"), "old\r\n");
      WriteFile(dir.file("otra.xlt"), "old other\r\n");
      TFailingDisk disk(f.op, nth);
      TCommandFiles files;
      const TOutputPlace place = TOutputPlace(dir.path()).WithDisk(disk).RecordingInto(files);
      const auto run = [&] {
        if (!kind.deferred) {
          kind.write(place);
          return;
        }
        TDeferredCommits commits;
        kind.write(place);
        commits.Finish();
      };
      EXPECT_THROW_MSG(run(), EInOutError, InOutMessage("salida.xlt", EIO));
      ASSERT_GE(disk.Calls(f.op), nth) << "the failure was not reached";
      if (f.op == kSyncDirectory) {
        // The new file has its name, but the name may not survive a crash:
        // the command fails, and does not count the file as written.
        EXPECT_EQ(ReadFile(dir.file("salida.xlt")), NewText());
      } else {
        EXPECT_EQ(ReadFile(dir.file("salida.xlt")), "old\r\n");
        // The deferred files after the failed one are not renamed.
        EXPECT_EQ(ReadFile(dir.file("otra.xlt")), "old other\r\n");
      }
      EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"otra.xlt", "salida.xlt"}));
      EXPECT_TRUE(files.Written().empty());
    }
  }
}

// The series file, written in parallel-formatted blocks through its place,
// directly and under deferred commits as the identification writes it.
TEST(DiskFailures, SeriesFile) {
  TSeriesDeDatos series = TSeriesDeDatos::LoadFromFile(std::string(TAMBORIL_SOURCE_DIR) + "/examples/co2_semanal.txt");
  for (const bool deferred : {false, true}) {
    for (const TFailure& f : {TFailure{kWrite, 1}, TFailure{kSync, 1}, TFailure{kClose, 1}, TFailure{kRename, 1}}) {
      SCOPED_TRACE(std::string(deferred ? "deferred, " : "") + kOpNames[f.op]);
      TempDir dir;
      WriteFile(dir.file("series.txt"), "old series\r\n");
      TFailingDisk disk(f.op, f.nth);
      const TOutputPlace place = TOutputPlace(dir.path()).WithDisk(disk);
      const auto run = [&] {
        if (!deferred) {
          series.WriteToFile(place, "series.txt");
          return;
        }
        TDeferredCommits commits;
        series.WriteToFile(place, "series.txt");
        commits.Finish();
      };
      EXPECT_THROW_MSG(run(), EInOutError, InOutMessage("series.txt", EIO));
      EXPECT_EQ(ReadFile(dir.file("series.txt")), "old series\r\n");
      EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"series.txt"});
    }
  }
  // Through a disk that does not fail: the same bytes as the real disk's.
  TempDir dir;
  TFailingDisk disk;
  series.WriteToFile(TOutputPlace(dir.path()), "real.txt");
  series.WriteToFile(TOutputPlace(dir.path()).WithDisk(disk), "seam.txt");
  EXPECT_EQ(ReadFile(dir.file("seam.txt")), ReadFile(dir.file("real.txt")));
  EXPECT_GT(disk.Calls(kWrite), 0);
}

// A file system that cannot sync (EINVAL) or a read-only one (EROFS, where
// the rename would have failed first on a real disk) is no failure.
TEST(DiskFailures, SyncsThatCannotBeDoneAreNoFailure) {
  for (const TOp op : {kSync, kSyncDirectory})
    for (const int err : {EINVAL, EROFS}) {
      SCOPED_TRACE(std::string(kOpNames[op]) + " " + std::strerror(err));
      TempDir dir;
      TFailingDisk disk(op, 1, err);
      TCommandFiles files;
      const TOutputPlace place = TOutputPlace(dir.path()).WithDisk(disk).RecordingInto(files);
      WriteWholeFile(place, "salida.xlt", "new\r\n");
      EXPECT_EQ(ReadFile(dir.file("salida.xlt")), "new\r\n");
      EXPECT_EQ(files.Written(), std::vector<std::string>{place.PathOf("salida.xlt")});
    }
}

// Every rename is followed by a sync of its directory before Close()
// returns (on the command's thread) or before Finish() returns (deferred,
// where the renames done together share one sync), so a crash just after
// the command cannot lose a new name.
TEST(DiskFailures, EveryNewNameIsSyncedIntoItsDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  const std::string real = std::filesystem::canonical(dir.path()).string();
  const auto check = [&](const std::vector<std::string>& events, size_t files) {
    size_t renames = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].rfind("rename ", 0) != 0) continue;
      ++renames;
      const std::string name = events[i].substr(7);
      const std::string wanted = "sync " + name.substr(0, name.find_last_of('/') + 1);
      EXPECT_NE(std::find(events.begin() + static_cast<long>(i), events.end(), wanted), events.end())
          << name << " is not synced into its directory after its rename";
    }
    EXPECT_EQ(renames, files);
  };
  {
    TFailingDisk disk;
    const TOutputPlace place = TOutputPlace(dir.path()).WithDisk(disk);
    WriteWholeFile(place, "a.xlt", "a\r\n");
    WriteWholeFile(place, "sub/b.xlt", "b\r\n");
    EXPECT_EQ(disk.Events(), (std::vector<std::string>{"rename " + real + "/a.xlt", "sync " + real + "/",
                                                       "rename " + real + "/sub/b.xlt", "sync " + real + "/sub/"}));
  }
  {
    TFailingDisk disk;
    TCommandFiles files;
    const TOutputPlace place = TOutputPlace(dir.path()).WithDisk(disk).RecordingInto(files);
    TDeferredCommits commits;
    for (int k = 0; k < 200; ++k) WriteWholeFile(place, (k % 2 ? "sub/m_" : "m_") + std::to_string(k) + ".xlt", "x\r\n");
    commits.Finish();
    check(disk.Events(), 200);
    EXPECT_LE(disk.Calls(kSyncDirectory), 200);
    EXPECT_EQ(files.Written().size(), 200u);
    EXPECT_EQ(files.Written().back(), real + "/sub/m_199.xlt");
  }
  for (const std::string& e : Entries(dir.path())) EXPECT_FALSE(IsTemporaryFileName(e)) << e;
}

// The same through real commands: a command run on a context whose disk
// fails the first sync, close or rename fails with the message of the file
// it was committing; that file keeps its earlier contents, and no
// temporary file is left. Identify commits its outputs in the background,
// the analyses and the CSV export on the command's thread.
TEST(DiskFailures, CommandsOnAFailingDiskKeepTheEarlierFiles) {
  struct TCommand {
    const char* name;
    const char* first;  // the first file the command commits
    std::function<void(TCommandContext&)> run;
  };
  const std::string series = testutil::SourcePath("examples/co2_semanal.txt");
  const TCommand commands[] = {
      {"CrearModeloCEGH", "series_gaussianas.xlt",
       [&](TCommandContext& ctx) {
         TIdentifyTexts p;
         p.SeriesFile = series;
         CrearModeloCEGH(p, ctx);
       }},
      {"Hurst", "hurst.xlt", [&](TCommandContext& ctx) { Hurst(series, ctx); }},
      {"ExportarCsv", "t.csv",
       [&](TCommandContext& ctx) {
         TCsvExportParams e;
         e.SeriesFile = series;
         e.Output = "t.csv";
         ExportarCsv(e, ctx);
       }},
  };
  for (const TCommand& c : commands)
    for (const TOp op : {kSync, kClose, kRename}) {
      SCOPED_TRACE(std::string(c.name) + ", " + kOpNames[op]);
      TempDir dir;
      WriteFile(dir.file(c.first), "earlier\r\n");
      TFailingDisk disk(op, 1);
      TCommandContext ctx(dir.path());
      ctx.Disk = &disk;
      ctx.OnWarning = [](std::string_view) {};
      ctx.OnReport = [](std::string_view) {};
      EXPECT_THROW_MSG(c.run(ctx), EInOutError, InOutMessage(c.first, EIO));
      EXPECT_EQ(ReadFile(dir.file(c.first)), "earlier\r\n");
      for (const std::string& e : Entries(dir.path())) EXPECT_FALSE(IsTemporaryFileName(e)) << e;
      EXPECT_TRUE(ctx.Files().Written().empty());
    }
}

}  // namespace
