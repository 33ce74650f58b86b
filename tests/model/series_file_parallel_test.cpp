// The series data file read in parallel chunks gives what reading the rows
// one token after another gives (values to the bit, warnings, the line of
// every failure), and written on any number of threads gives the same
// bytes. The reference below reads the rows with the reader's token calls,
// one row after another.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "model/series_file.h"
#include "core/thread_pool.h"
#include "testutil.h"
#include "text/number_format.h"
#include "text/report.h"
#include "text/text_file.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;

namespace {

// What reading a text gave: the values (as bits), the warnings, or the error.
struct TOutcome {
  std::vector<uint64_t> bits;
  std::vector<std::string> warnings;
  std::string error;
};

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TOutcome Load(const std::string& text, int32_t threads) {
  TCommandContext ctx;
  ctx.Threads = threads;
  TOutcome o;
  try {
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(text, "f", ctx);
    for (int32_t j = 1; j <= s.NPoints; ++j)
      for (int32_t i = 0; i < s.NSeries; ++i) o.bits.push_back(Bits(s.Series[i][j]));
  } catch (const Exception& e) {
    o.error = e.what();
  }
  o.warnings = ctx.Warnings();
  return o;
}

// The lines of the rows read in an unusual way, as the warnings list them.
std::string List(const std::vector<int64_t>& lines) {
  std::string t = lines.size() == 1 ? "l\xEDnea " : "l\xEDneas ";
  for (size_t i = 0; i < lines.size() && i < 5; ++i) t += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > 5) t += ", ...";
  return t;
}

// The rows of `text` (after `headerLines` header lines) read one token at a
// time: `np` rows of a label and `ns` values.
TOutcome Reference(const std::string& text, int headerLines, size_t ns, size_t np) {
  TOutcome o;
  TTextReader r;
  r.OpenText(text);
  for (int k = 0; k < headerLines; ++k) r.ReadLine();
  std::vector<int64_t> wrapped, overflowing;
  std::vector<double> values;
  const auto fail = [&](size_t j) {
    if (r.Eof())
      o.error = "Error leyendo l\xEDnea: " + std::to_string(r.PeekTokenLine()) + " (el archivo tiene " +
                std::to_string(j) + (j == 1 ? " fila de datos" : " filas de datos") + " y el encabezado anuncia " +
                std::to_string(np) + ")";
    else
      o.error = "Error leyendo l\xEDnea: " + std::to_string(r.PeekTokenLine());
  };
  try {
    for (size_t j = 0; j < np; ++j) {
      const int64_t first = r.PeekTokenLine();
      int64_t label;
      if (!r.ReadInt(label)) return fail(j), o;
      for (size_t i = 0; i < ns; ++i) {
        double v;
        if (!r.ReadDouble(v)) return fail(j), o;
        values.push_back(v);
      }
      if (r.LineNumber() != first) wrapped.push_back(first);
      if (r.RestOfLineHasText()) overflowing.push_back(r.LineNumber());
      r.SkipRestOfLine();
    }
  } catch (const Exception& e) {
    o.error = e.what();
    return o;
  }
  for (double v : values) o.bits.push_back(Bits(v));
  if (!wrapped.empty()) o.warnings.push_back(List(wrapped));
  if (!overflowing.empty()) o.warnings.push_back(List(overflowing));
  return o;
}

// A version-2 header for `ns` series and `np` rows: 8 lines.
std::string Header(size_t ns, size_t np) {
  std::string h = "VERSION_FORMATO_SERIES:\t2\r\n" + std::to_string(ns) + "\r\n1990\t1\t1\t0\t0\t0\r\n1\r\n" +
                  std::to_string(np) + "\r\n24\r\n" + std::string(ns, 'x') + "\r\n";
  for (size_t i = 0; i < ns; ++i) h += (i ? "\t" : "") + std::string("S") + std::to_string(i + 1);
  return h + "\r\n";
}

// The parallel read against the reference, on 1, 2 and 8 threads. The
// warnings must name the same lines in the same order.
void ExpectSameAsReference(const std::string& text, size_t ns, size_t np, const std::string& what) {
  const TOutcome ref = Reference(text, 8, ns, np);
  for (int32_t threads : {1, 2, 8}) {
    const TOutcome got = Load(text, threads);
    ASSERT_EQ(got.error, ref.error) << what << ", " << threads << " threads";
    if (!ref.error.empty()) continue;
    ASSERT_EQ(got.bits, ref.bits) << what << ", " << threads << " threads";
    ASSERT_EQ(got.warnings.size(), ref.warnings.size()) << what << ", " << threads << " threads";
    for (size_t k = 0; k < ref.warnings.size(); ++k)
      EXPECT_NE(got.warnings[k].find("(" + ref.warnings[k] + ")"), std::string::npos)
          << what << ", " << threads << " threads: " << got.warnings[k];
  }
}

// A random data part: rows of numbers in every plain spelling, separated by
// every blank and line end, with rows running across lines, blank lines,
// text after rows and, now and then, a token that fails the row.
std::string RandomRows(std::mt19937_64& rng, size_t ns, size_t rows, bool damage) {
  static const char* const kValues[] = {"1",      "-2.5",  "+.5",    "3.",    "1e-400", "-1E-400",
                                        "7e+02",  "0.125", "1.e5",   "-0",    "123456789012345678901",
                                        "4.9e-324", "2.2250738585072014e-308", "0.1"};
  static const char* const kBad[] = {"1e400", "nan", "inf", "2,5", "SQRT(4)", "--1", "+-1", ".", "1x", "\0"};
  static const char* const kEnds[] = {"\r\n", "\n", "\r"};
  std::uniform_int_distribution<int> pct(0, 99);
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const char* eol = kEnds[pick(3)];
  std::string t;
  for (size_t j = 0; j < rows; ++j) {
    if (pct(rng) < 5) t += pct(rng) < 50 ? std::string(eol) : std::string(" \t") + eol;
    t += (pct(rng) < 10 ? "+" : "") + std::to_string(j + 1);
    for (size_t i = 0; i < ns; ++i) {
      const int r = pct(rng);
      t += r < 5 ? std::string(eol) : r < 8 ? std::string("\f\v ") : std::string("\t");
      if (damage && pct(rng) < 1) {
        const char* b = kBad[pick(10)];
        t += *b ? std::string(b) : std::string(1, '\0');
      } else {
        t += kValues[pick(sizeof kValues / sizeof *kValues)];
      }
    }
    if (pct(rng) < 4) t += "  trailing text";
    if (pct(rng) < 3) t += " \t";
    if (j + 1 < rows || pct(rng) < 70) t += eol;
  }
  return t;
}

TEST(SeriesFileParallel, RandomTextsReadAsOneRowAfterAnother) {
  std::mt19937_64 rng(19);
  for (int round = 0; round < 300; ++round) {
    const size_t ns = 1 + rng() % 4;
    const size_t rows = rng() % 60;
    // Now fewer rows than the header promises, now more (ignored).
    const size_t np = rows == 0 ? 1 : (rng() % 4 == 0 ? rows + 1 : rows - rng() % (rows / 2 + 1));
    const std::string text = Header(ns, np) + RandomRows(rng, ns, rows, round % 2 == 1);
    ExpectSameAsReference(text, ns, np, "round " + std::to_string(round));
  }
}

TEST(SeriesFileParallel, LargeTextsAcrossChunkAndBlockEdges) {
  // Several MB, so that the rows cross the edges of the blocks read and of
  // the chunks parsed: every row runs onto a second line (so some row
  // spans every edge), and a damaged value far into the file.
  std::string rows;
  const size_t ns = 3, np = 120000;
  for (size_t j = 1; j <= np; ++j)
    rows += std::to_string(j) + "\t" + std::to_string(j * 0.37) + "\t" + std::to_string(j) + "e-3\r\n \t" +
            std::to_string(-static_cast<double>(j) / 7) + "\r\n";
  const std::string text = Header(ns, np) + rows;
  ASSERT_GT(text.size(), size_t(5) << 20);
  ExpectSameAsReference(text, ns, np, "wrapped rows");
  // A value that is not a number on line 200,009 (row 100,000's first line).
  std::string damaged = text;
  const std::string at = "\r\n100000\t";
  const size_t p = damaged.find(at);
  ASSERT_NE(p, std::string::npos);
  damaged.insert(p + at.size(), "SQRT(4)");
  const TOutcome o = Load(damaged, 8);
  EXPECT_EQ(o.error, "Error leyendo l\xEDnea: 200007");
  {
    // The same from a file, read a block ahead of the parsing.
    TempDir files;
    testutil::WriteFile(files.file("d.txt"), damaged);
    TCommandContext ctx;
    ctx.Threads = 8;
    EXPECT_THROW_MSG(TSeriesDeDatos::LoadFromFile(files.file("d.txt"), ctx), Exception, "Error leyendo l\xEDnea: 200007");
    testutil::WriteFile(files.file("t.txt"), text);
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(files.file("t.txt"));
    std::vector<uint64_t> bits;
    for (int32_t j = 1; j <= s.NPoints; ++j)
      for (int32_t i = 0; i < s.NSeries; ++i) bits.push_back(Bits(s.Series[i][j]));
    EXPECT_EQ(bits, Load(text, 1).bits);
  }
  ExpectSameAsReference(damaged, ns, np, "damaged");
  // Rows running out at the end of a large file.
  ExpectSameAsReference(Header(ns, np + 1) + rows, ns, np + 1, "short");

  // Written on 1, 2 and 8 threads (many chunks of rows): each row as the
  // default real format puts it, in order.
  TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(text, "f");
  std::string expected;
  for (int32_t j = 1; j <= s.NPoints; ++j) {
    expected += std::to_string(j);
    for (int32_t i = 0; i < s.NSeries; ++i) expected += "\t" + FormatReal(s.Series[i][j]);
    expected += "\r\n";
  }
  TempDir dir;
  for (int32_t threads : {1, 2, 8}) {
    TThreadPool pool(threads);
    s.WriteToFile(TOutputPlace(), dir.file("w.txt"), pool);
    const std::string bytes = ReadFile(dir.file("w.txt"));
    ASSERT_GT(bytes.size(), expected.size());
    EXPECT_TRUE(bytes.compare(bytes.size() - expected.size(), expected.size(), expected) == 0) << threads;
    EXPECT_EQ(bytes.substr(0, bytes.size() - expected.size()),
              "VERSION_FORMATO_SERIES:\t2\r\n3\r\n1990\t1\t1\t0\t0\t0\r\n 1.00000000000000E+000\r\n120000\r\n24\r\n"
              "xxx\r\nS1\tS2\tS3\r\n")
        << threads;
  }
}

TEST(SeriesFileParallel, ExampleFilesAndTheirWrittenCopies) {
  TempDir dir;
  for (const char* name : {"examples/co2_semanal.txt", "examples/nino_mensual.txt", "examples/nino34/serieNino34.txt"}) {
    const std::string path = std::string(TAMBORIL_SOURCE_DIR) + "/" + name;
    const std::string text = ReadFile(path);
    const TSeriesDeDatos header = TSeriesDeDatos::LoadHeaderFromFile(path);
    const int headerLines = header.FormatVersion > 0 ? 8 : 6;
    const TOutcome ref = Reference(text, headerLines, static_cast<size_t>(header.NSeries),
                                   static_cast<size_t>(header.NPoints));
    ASSERT_EQ(ref.error, "") << name;
    std::string written;
    for (int32_t threads : {1, 2, 8}) {
      TCommandContext ctx;
      ctx.Threads = threads;
      TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(path, ctx);
      std::vector<uint64_t> bits;
      for (int32_t j = 1; j <= s.NPoints; ++j)
        for (int32_t i = 0; i < s.NSeries; ++i) bits.push_back(Bits(s.Series[i][j]));
      EXPECT_EQ(bits, ref.bits) << name << ", " << threads << " threads";
      // Written on any number of threads: the same bytes, read back the same.
      const std::string out = dir.file("copy.txt");
      s.WriteToFile(TOutputPlace(), out, ctx.Pool());
      const std::string bytes = ReadFile(out);
      if (threads == 1) written = bytes;
      EXPECT_EQ(bytes, written) << name << ", " << threads << " threads";
    }
  }
}

}  // namespace
