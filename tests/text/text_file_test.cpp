// Line and number reading with its line numbers, and the CR LF writer that
// replaces its target only when complete.
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

TEST(TTextReader, LinesWithEveryLineEnd) {
  // The same three lines with CR LF, LF, CR and mixed ends, with and
  // without an end on the last line.
  for (const char* text : {"a\r\nb c\r\nd", "a\nb c\nd\n", "a\rb c\rd\r", "a\r\nb c\nd\r\n", "a\rb c\r\nd"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    TTextReader r;
    r.OpenText(text);
    EXPECT_EQ(r.ReadLine(), "a");
    EXPECT_EQ(r.LineNumber(), 1);
    EXPECT_EQ(r.ReadLine(), "b c");
    EXPECT_EQ(r.LineNumber(), 2);
    EXPECT_FALSE(r.Eof());
    EXPECT_EQ(r.ReadLine(), "d");
    EXPECT_EQ(r.LineNumber(), 3);
    EXPECT_TRUE(r.Eof());
    // Past the end: an empty line numbered after the last one.
    EXPECT_EQ(r.ReadLine(), "");
    EXPECT_EQ(r.LineNumber(), 4);
  }
}

TEST(TTextReader, EmptyLinesCount) {
  TTextReader r;
  r.OpenText("\r\n\nx\r\r\n");
  std::vector<std::string> lines;
  while (!r.Eof()) lines.push_back(r.ReadLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "", "x", ""}));
  EXPECT_EQ(r.LineNumber(), 4);

  r.OpenText("");
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_EQ(r.LineNumber(), 1);
}

TEST(TTextReader, ReadNonEmptyLineTrims) {
  TTextReader r;
  r.OpenText("\r\n  \t\r\n \x01 x y \r\nz\n\n \n");
  EXPECT_EQ(r.ReadNonEmptyLine(), "x y");
  EXPECT_EQ(r.LineNumber(), 3);
  EXPECT_EQ(r.ReadNonEmptyLine(), "z");
  EXPECT_EQ(r.LineNumber(), 4);
  EXPECT_EQ(r.ReadNonEmptyLine(), "");  // only blank lines left
  EXPECT_TRUE(r.Eof());
}

TEST(TTextReader, NumbersInThePlainSyntax) {
  TTextReader r;
  r.OpenText("1 2.5\t-3e2\r\n+4 .5 1. -0.25E+1 2.5e-400\n");
  int64_t i = 0;
  double d = 0;
  ASSERT_TRUE(r.ReadInt(i));
  EXPECT_EQ(i, 1);
  const double expected[] = {2.5, -300, 4, 0.5, 1, -2.5, 0};  // underflow gives 0
  for (double e : expected) {
    ASSERT_TRUE(r.ReadDouble(d));
    EXPECT_EQ(d, e);
  }
  EXPECT_FALSE(r.ReadDouble(d));  // the end of the file
  // Tokens that are no number in the plain syntax, or beyond the range.
  for (const char* bad : {"1,5", "abc", "1e", "1e+", "--1", "+", ".", "nan", "inf", "1e400", "0x10", "1.5x"}) {
    r.OpenText(bad);
    EXPECT_FALSE(r.ReadDouble(d)) << bad;
  }
  for (const char* bad : {"1.5", "1e3", "99999999999999999999", "x"}) {
    r.OpenText(bad);
    EXPECT_FALSE(r.ReadInt(i)) << bad;
  }
}

// Line numbers while reading rows of numbers, as a data reader reports them.
TEST(TTextReader, LineNumbersFollowTheNumberReads) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    const std::string e = end;
    TTextReader r;
    r.OpenText("header" + e + "1 10 11" + e + e + "  2 20" + e + "21 tail" + e + "3 30");
    int64_t label = 0;
    double v = 0;
    EXPECT_EQ(r.ReadLine(), "header");
    ASSERT_TRUE(r.ReadInt(label));
    EXPECT_EQ(r.LineNumber(), 2);
    ASSERT_TRUE(r.ReadDouble(v));
    ASSERT_TRUE(r.ReadDouble(v));
    r.SkipRestOfLine();
    EXPECT_EQ(r.PeekTokenLine(), 4);  // the empty line 3 is skipped
    ASSERT_TRUE(r.ReadInt(label));
    EXPECT_EQ(label, 2);
    EXPECT_EQ(r.LineNumber(), 4);
    ASSERT_TRUE(r.ReadDouble(v));
    ASSERT_TRUE(r.ReadDouble(v));  // the row continues on the next line
    EXPECT_EQ(v, 21);
    EXPECT_EQ(r.LineNumber(), 5);
    r.SkipRestOfLine();
    ASSERT_TRUE(r.ReadInt(label));
    ASSERT_TRUE(r.ReadDouble(v));
    EXPECT_EQ(r.LineNumber(), 6);
    // A missing value: the line after the last one, whether or not the
    // last line has its end.
    EXPECT_EQ(r.PeekTokenLine(), 7);
    EXPECT_FALSE(r.ReadDouble(v));
    r.SkipRestOfLine();
    EXPECT_EQ(r.PeekTokenLine(), 7);
  }
  // The same with an end on the last line and with trailing blanks.
  for (const char* text : {"1 2\r\n", "1 2", "1 2   ", "1 2 \r\n  "}) {
    TTextReader r;
    r.OpenText(text);
    int64_t a, b, c;
    ASSERT_TRUE(r.ReadInt(a));
    ASSERT_TRUE(r.ReadInt(b));
    EXPECT_FALSE(r.ReadInt(c));
    EXPECT_EQ(r.PeekTokenLine(), std::string(text) == "1 2 \r\n  " ? 3 : 2) << ::testing::PrintToString(text);
  }
  // A bad token is reported on its own line.
  TTextReader r;
  r.OpenText("1 2\r\n\r\n 3,5 4\r\n");
  int64_t x;
  double v;
  ASSERT_TRUE(r.ReadInt(x));
  ASSERT_TRUE(r.ReadDouble(v));
  EXPECT_FALSE(r.ReadDouble(v));
  EXPECT_EQ(r.PeekTokenLine(), 3);
  EXPECT_EQ(r.LineNumber(), 3);
  // ReadLine after numbers hands out the rest of that line.
  r.OpenText("7 rest of it\r\nnext");
  ASSERT_TRUE(r.ReadInt(x));
  EXPECT_EQ(r.ReadLine(), " rest of it");
  EXPECT_EQ(r.LineNumber(), 1);
  EXPECT_EQ(r.ReadLine(), "next");
  EXPECT_EQ(r.LineNumber(), 2);
}

TEST(TTextReader, OpenFiles) {
  TempDir dir;
  WriteFile(dir.file("f.txt"), "x\r\ny");
  TTextReader r;
  ASSERT_TRUE(r.Open(dir.file("f.txt")));
  EXPECT_EQ(r.Size(), 4u);
  EXPECT_EQ(r.ReadLine(), "x");
  EXPECT_EQ(r.ReadLine(), "y");
  EXPECT_FALSE(r.Open(dir.file("missing.txt")));
  EXPECT_FALSE(r.Open(dir.path()));  // a directory
}

TEST(TTextWriter, LinesEndWithCrLf) {
  TempDir dir;
  const std::string name = dir.file("out.xlt");
  {
    TTextWriter w(name);
    w.Line("a\tb");
    w.Real(168).Tab().Fixed(1.5, 8, 3).Tab().Int(42, 4).EndLine();
    w.Put("x").Put('y').EndLine();
    w.Close();
  }
  EXPECT_EQ(ReadFile(name), "a\tb\r\n 1.68000000000000E+002\t   1.500\t  42\r\nxy\r\n");
  // Larger than the buffer: written in blocks, nothing lost.
  {
    TTextWriter w(name);
    for (int i = 0; i < 200000; ++i) w.Int(i).EndLine();
    w.Close();
  }
  const std::string big = ReadFile(name);
  const auto lines = testutil::Lines(big);
  ASSERT_GE(lines.size(), 200000u);
  EXPECT_EQ(lines[199999], "199999");
  EXPECT_EQ(big.substr(big.size() - 8), "199999\r\n");
  // Without Close nothing reaches the name.
  { TTextWriter w(name); w.Line("lost"); }
  EXPECT_EQ(ReadFile(name), big);
  EXPECT_THROW(TTextWriter(dir.file("no/such/dir.txt")), EInOutError);
}

TEST(TTextWriter, AtomicReplacesOnlyWhenComplete) {
  TempDir dir;
  const std::string name = dir.file("SintetizadorCEGH.txt");
  WriteFile(name, "old model\r\n");
  const auto entries = [&dir] {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) v.push_back(e.path().filename().string());
    return v;
  };
  // A writer that fails before Close leaves the old file and no temporary.
  try {
    TTextWriter w(name);
    for (int i = 0; i < 300000; ++i) w.Line("new line");  // beyond one block
    EXPECT_EQ(ReadFile(name), "old model\r\n");
    throw EMathError("Floating point overflow");
  } catch (const EMathError&) {
  }
  EXPECT_EQ(ReadFile(name), "old model\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"SintetizadorCEGH.txt"});
  {
    TTextWriter w(name);
    w.Line("new model");
    EXPECT_EQ(ReadFile(name), "old model\r\n");
    w.Close();
  }
  EXPECT_EQ(ReadFile(name), "new model\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"SintetizadorCEGH.txt"});
}

// Commits left to the background thread: done in the order of the closes
// when the scope finishes or ends (an error on its way), recorded in that
// order; a failed rename stops the commits after it, and no temporary file
// is left behind.
TEST(TDeferredCommits, CommitInOrderAndStopAtTheFirstFailure) {
  TempDir dir;
  const auto entries = [&dir] {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto write = [](TCommandFiles& files, const std::string& name, const std::string& text) {
    TTextWriter w(name, &files);
    w.Line(text);
    w.Close();
  };
  WriteFile(dir.file("b.xlt"), "old\r\n");
  {
    TCommandFiles files;
    {
      TDeferredCommits commits;
      write(files, dir.file("b.xlt"), "new b");
      write(files, dir.file("a.xlt"), "new a");
      // Closed on another thread: done there and then.
      std::thread([&] { write(files, dir.file("c.xlt"), "c"); }).join();
      EXPECT_EQ(ReadFile(dir.file("c.xlt")), "c\r\n");
      commits.Finish();
      EXPECT_EQ(ReadFile(dir.file("a.xlt")), "new a\r\n");
      EXPECT_EQ(ReadFile(dir.file("b.xlt")), "new b\r\n");
      write(files, dir.file("d.xlt"), "d");  // committed when the scope ends without Finish()
    }
    EXPECT_EQ(ReadFile(dir.file("d.xlt")), "d\r\n");
    EXPECT_EQ(files.Written(), (std::vector<std::string>{dir.file("c.xlt"), dir.file("b.xlt"), dir.file("a.xlt"),
                                                          dir.file("d.xlt")}));
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.xlt", "b.xlt", "c.xlt", "d.xlt"}));

  // e.xlt becomes a directory that is not empty before its commit: the
  // rename fails, f.xlt stays as it was, and Finish() names e.xlt.
  TempDir other;
  WriteFile(other.file("f.xlt"), "old f\r\n");
  {
    TCommandFiles files;
    TDeferredCommits commits;
    TTextWriter e(other.file("e.xlt"), &files);
    e.Line("e");
    std::filesystem::create_directories(other.file("e.xlt/inside"));
    e.Close();
    write(files, other.file("f.xlt"), "new f");
    EXPECT_THROW_MSG(commits.Finish(), EInOutError,
                     "Error de entrada/salida en \"" + other.file("e.xlt") + "\": " + std::strerror(EISDIR));
    EXPECT_TRUE(files.Written().empty());
  }
  EXPECT_EQ(ReadFile(other.file("f.xlt")), "old f\r\n");
  std::vector<std::string> left;
  for (const auto& x : std::filesystem::directory_iterator(other.path())) left.push_back(x.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"e.xlt", "f.xlt"}));
}

// A write that fails on the background thread (the file-size limit, as a
// full disk would) fails Finish() with the file's name; the old file stays,
// the next file is not committed, no temporary file is left, and writers
// made after the failure are dropped too.
TEST(TDeferredCommits, FailedWriteStopsTheCommits) {
  TempDir dir;
  WriteFile(dir.file("series_gaussianas.xlt"), "old\r\n");
  // The file-size limit of the test, undone whatever happens.
  struct TSizeLimit {
    struct rlimit old;
    void (*previous)(int);
    TSizeLimit() {
      ::getrlimit(RLIMIT_FSIZE, &old);
      previous = std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = old;
      small.rlim_cur = 1 << 20;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, previous);
    }
  };
  const std::string msg =
      "Error de entrada/salida en \"" + dir.file("series_gaussianas.xlt") + "\": " + std::strerror(EFBIG);
  {
    const TSizeLimit limit;
    TDeferredCommits commits;
    // The failure stops the command at its next write, close or file, or at
    // the latest at Finish(), depending on when the background thread
    // meets it.
    const auto run = [&] {
      {
        TTextWriter w(dir.file("series_gaussianas.xlt"));
        for (int k = 0; k < 3; ++k) w.Write(std::string(size_t(1) << 20, 'x'));
        w.Close();
      }
      TTextWriter w(dir.file("btb.xlt"));
      w.Line("b");
      w.Close();
      commits.Finish();
    };
    EXPECT_THROW_MSG(run(), EInOutError, msg);
    // Once it is known, a new file is not even started.
    EXPECT_THROW_MSG(TTextWriter(dir.file("later.xlt")), EInOutError, msg);
  }
  EXPECT_EQ(ReadFile(dir.file("series_gaussianas.xlt")), "old\r\n");
  std::vector<std::string> left;
  for (const auto& x : std::filesystem::directory_iterator(dir.path())) left.push_back(x.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"series_gaussianas.xlt"});
}

// Many small files closed faster than they are synced: the closed files
// waiting are bounded, so the descriptors they hold stay few (here fewer
// than 40 beyond those already open), and every file arrives.
TEST(TDeferredCommits, ManySmallFilesKeepFewDescriptors) {
  TempDir dir;
  int open = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) open += e.is_symlink() ? 1 : 0;
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit few = old;
  few.rlim_cur = static_cast<rlim_t>(open + 40);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  {
    TDeferredCommits commits;
    for (int k = 0; k < 300; ++k) {
      TTextWriter w(dir.file("myyt_" + std::to_string(k) + ".xlt"));
      w.Line(std::to_string(k));
      w.Close();
    }
    commits.Finish();
  }
  ::setrlimit(RLIMIT_NOFILE, &old);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(IsTemporaryFileName(e.path().filename().string())) << e.path();
    ++files;
  }
  EXPECT_EQ(files, 300);
  EXPECT_EQ(ReadFile(dir.file("myyt_299.xlt")), "299\r\n");
}

// A scope inside another waits for the outer one's pending files first:
// the outer scope's older text of a file is never renamed over the inner
// one's newer text.
TEST(TDeferredCommits, InnerScopeComesAfterTheOuterOnesFiles) {
  TempDir dir;
  TDeferredCommits outer;
  {
    TTextWriter w(dir.file("x.xlt"));
    for (int k = 0; k < 4; ++k) w.Write(std::string(size_t(4) << 20, 'o'));
    w.Close();
  }
  {
    TDeferredCommits inner;
    TTextWriter w(dir.file("x.xlt"));
    w.Line("new");
    w.Close();
    inner.Finish();
  }
  outer.Finish();
  EXPECT_EQ(ReadFile(dir.file("x.xlt")), "new\r\n");
}

// A file read through the bounded buffer gives what the same text in
// memory gives, however its lines, line ends and numbers fall across the
// reader's blocks of 1 MB.
TEST(TTextReader, StreamedFileReadsAsTheTextInMemory) {
  TempDir dir;
  for (size_t shift : {0, 1, 2, 7}) {
    SCOPED_TRACE(shift);
    std::string text(1048576 - 20 - shift, 'a');  // a first line ending near the block's end
    text += "\r\n";
    for (int i = 0; i < 60000; ++i) text += std::to_string(i) + (i % 3 ? "\t-1.5e2\r\n" : " 2.25\n\r");
    text += std::string(2100000, 'b') + "\r";  // a line across two blocks
    WriteFile(dir.file("t.txt"), text);
    TTextReader f, m;
    ASSERT_TRUE(f.Open(dir.file("t.txt")));
    m.OpenText(text);
    EXPECT_EQ(f.Size(), text.size());
    EXPECT_EQ(f.ReadLine(), m.ReadLine());
    for (int i = 0; i < 60000; ++i) {
      int64_t a = -1, b = -2;
      double x = 0, y = 1;
      ASSERT_EQ(f.PeekTokenLine(), m.PeekTokenLine());
      ASSERT_TRUE(f.ReadInt(a) && m.ReadInt(b)) << i;
      ASSERT_EQ(a, b);
      ASSERT_TRUE(f.ReadDouble(x) && m.ReadDouble(y));
      ASSERT_EQ(x, y);
      f.SkipRestOfLine();
      m.SkipRestOfLine();
    }
    EXPECT_EQ(f.ReadNonEmptyLine(), m.ReadNonEmptyLine());
    EXPECT_EQ(f.LineNumber(), m.LineNumber());
    EXPECT_TRUE(f.Eof() && m.Eof());
  }
}

TEST(TTextReader, NulBytesLongLinesAndDevices) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {std::string("a\r\nb\0c\r\n", 8), "Error leyendo l\xEDnea: 2"},
      {std::string(TTextReader::kMaxLineBytes + 1, 'x'), "Error leyendo l\xEDnea: 1"},
      {"x\n" + std::string(TTextReader::kMaxLineBytes + 10, ' ') + "1\n", "Error leyendo l\xEDnea: 2"},
      {"1 2\n3 " + std::string(100, '\0'), "Error leyendo l\xEDnea: 2"},
  };
  for (const Case& c : cases) {
    TTextReader r;
    r.OpenText(c.text);
    EXPECT_THROW_MSG(
        {
          int64_t v;
          r.ReadLine();
          while (r.ReadInt(v)) {
          }
          r.ReadLine();
          r.ReadLine();
        }, Exception,
        c.message);
  }
  TTextReader r;
  errno = 0;
  EXPECT_FALSE(r.Open("/dev/zero"));
  EXPECT_EQ(errno, ENODEV);
}

TEST(TTextReader, PipesAreRead) {
  TempDir dir;
  const std::string fifo = dir.file("f");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { WriteFile(fifo, "VERSION\r\n12 3.5\r\nfin"); });
  TTextReader r;
  ASSERT_TRUE(r.Open(fifo));
  EXPECT_FALSE(r.SizeKnown());
  EXPECT_EQ(r.ReadLine(), "VERSION");
  int64_t i;
  double x;
  EXPECT_TRUE(r.ReadInt(i) && r.ReadDouble(x));
  EXPECT_EQ(i, 12);
  EXPECT_EQ(x, 3.5);
  r.SkipRestOfLine();
  EXPECT_EQ(r.ReadLine(), "fin");
  EXPECT_TRUE(r.Eof());
  writer.join();
}

// The writer keeps the target's permissions, replaces a link at the
// target's name instead of writing through it, and refuses to write over
// an input of the running command (after following links).
TEST(TTextWriter, PermissionsLinksAndInputs) {
  TempDir dir;
  const std::string name = dir.file("t.xlt"), outside = dir.file("fuera.txt");
  WriteFile(name, "old\r\n");
  ::chmod(name.c_str(), 0640);
  {
    TTextWriter w(name);
    w.Line("new");
    w.Close();
  }
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file gets what creating it directly would give.
  const mode_t mask = ::umask(022);
  { TTextWriter w(dir.file("nuevo.xlt")); w.Close(); }
  ::umask(mask);
  ASSERT_EQ(::stat(dir.file("nuevo.xlt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  WriteFile(outside, "precioso");
  std::filesystem::remove(name);
  std::filesystem::create_symlink(outside, name);
  { TTextWriter w(name); w.Line("new"); w.Close(); }
  EXPECT_EQ(ReadFile(outside), "precioso");
  EXPECT_FALSE(std::filesystem::is_symlink(name));
  EXPECT_EQ(ReadFile(name), "new\r\n");

  TCommandFiles files;
  TTextReader r;
  ASSERT_TRUE(r.Open(outside, &files));
  std::filesystem::create_symlink(outside, dir.file("enlace"));
  for (const std::string& target : {outside, dir.file("enlace")})
    EXPECT_THROW_MSG((TTextWriter{target, &files}), Exception, "No se escribe " + target + ": es el mismo archivo que la entrada " + outside);
  EXPECT_EQ(ReadFile(outside), "precioso");
  { TTextWriter w(dir.file("otro.xlt"), &files); w.Close(); }
  EXPECT_EQ(files.Written(), std::vector<std::string>{dir.file("otro.xlt")});
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (IsTemporaryFileName(e.path().filename().string())) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty());
}

TEST(FileHelpers, ExistsModTimeBaseName) {
  TempDir dir;
  WriteFile(dir.file("a.txt"), "x");
  EXPECT_TRUE(FileExists(dir.file("a.txt")));
  EXPECT_FALSE(FileExists(dir.file("b.txt")));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(""));
  int64_t t = 0;
  EXPECT_TRUE(FileModTime(dir.file("a.txt"), t));
  EXPECT_GT(t, 0);
  EXPECT_FALSE(FileModTime(dir.file("b.txt"), t));
  EXPECT_EQ(BaseName("/x/y/modelo.txt"), "modelo.txt");
  EXPECT_EQ(BaseName("modelo.txt"), "modelo.txt");
  EXPECT_EQ(BaseName("dir/"), "");
}

}  // namespace
