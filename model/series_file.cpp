// TSeriesDeDatos: reader and writer of the series data file.
//
// File layout (lines numbered from 1 in file order):
//   VERSION_FORMATO_SERIES:<TAB>2        version line: any line holding the
//                                        keyword; its second token is the
//                                        version. Without it the version is 0
//                                        and every line below moves up by one.
//   NSeries                              first token, integer >= 0
//   year<TAB>month<TAB>day<TAB>hour<TAB>minute<TAB>second
//   HoursBetweenSamples                  first token through EvalToReal;
//                                        finite and above 0
//   NPoints                              first token, integer >= 0
//   PointsPerCycle                       first token, integer >= 1
//   xyx...                               only when the version > 0: character
//                                        i is "x" (SALIDA) or anything else
//                                        (ENTRADA); at least NSeries of them
//   name1<TAB>name2 ...                  NSeries tokens; missing ones are ""
//   j<TAB>v1<TAB>v2 ...                  NPoints rows: a label (read, ignored)
//                                        and NSeries reals, whitespace-
//                                        separated and free to run across
//                                        line ends; the rest of the row's last
//                                        line is ignored.
// The writer produces version 2 with CR LF line ends and every real in the
// default real format. Header tokens are cut with the separators of
// NextToken (TAB, LF, CR, space, comma, semicolon); data numbers use the
// plain syntax only (sign, digits, "." fraction, exponent), so "2,5",
// "nan" or "inf" in a row are errors of that row's line.
//
// Every failure while reading is "Error leyendo línea: " + the number of the
// line where it happened; when the data end before NPoints rows, the
// message also says how many rows there were. Rows that ran across a line
// end and lines whose text after a row's last value was dropped are
// reported in a warning each, with their first few line numbers. A header
// that promises more than the file holds (a huge NPoints or NSeries) costs
// nothing: the values go into the series as the rows are read, with room
// reserved for at most what the file's bytes can hold and memory committed
// only for the rows there are. The rows are read through a bounded block
// and parsed in parallel chunks (see ReadRows); the result, the warnings
// and the errors do not depend on the number of threads.
#include "model/series_file.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <cmath>
#include <memory>
#include <string_view>

#include "core/errors.h"
#include "core/thread_pool.h"
#include "stats/calendar.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

constexpr const char* kVersionKeyword = "VERSION_FORMATO_SERIES";

[[noreturn]] void LineError(int64_t line) {
  std::string msg = "Error leyendo l\xEDnea: ";
  AppendInt(msg, line);
  throw Exception(msg);
}

// The data ended before the rows the header promised: the line error of
// the line where it ended, and how many rows were there.
[[noreturn]] void RowsRanOut(int64_t line, size_t found, size_t promised) {
  std::string msg = "Error leyendo l\xEDnea: ";
  AppendInt(msg, line);
  msg += " (el archivo tiene ";
  AppendInt(msg, static_cast<int64_t>(found));
  msg += found == 1 ? " fila de datos" : " filas de datos";
  msg += " y el encabezado anuncia ";
  AppendInt(msg, static_cast<int64_t>(promised));
  msg += ")";
  throw Exception(msg);
}

[[noreturn]] void CannotOpen(const std::string& fileName) {
  throw EInOutError("No puedo abrir el archivo: " + fileName);
}

// The next header line; a header line missing at the end of the file is an
// error of the line that should have been there.
std::string HeaderLine(TTextReader& r) {
  if (r.Eof()) LineError(r.LineNumber() + 1);
  return r.ReadLine();
}

// The first token of `line` as an integer in [min, ...]; any other text is
// an error of line `lineNo`.
int32_t HeaderInt(std::string& line, int64_t lineNo, int32_t min = INT32_MIN) {
  int32_t v;
  try {
    v = NextInt(line);
  } catch (const Exception&) {
    LineError(lineNo);
  }
  if (v < min) LineError(lineNo);
  return v;
}

// Line numbers of the rows read in an unusual way, for one warning each.
struct TOddRows {
  static constexpr size_t kShown = 5;
  std::vector<int64_t> lines;  // the first kShown
  int64_t count = 0;
  void Add(int64_t line) {
    if (lines.size() < kShown) lines.push_back(line);
    ++count;
  }
  // "línea 9" or "líneas 9, 12, ..." (the first kShown, then "...").
  std::string List() const {
    std::string t = count == 1 ? "l\xEDnea " : "l\xEDneas ";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) t += ", ";
      AppendInt(t, lines[i]);
    }
    if (count > static_cast<int64_t>(lines.size())) t += ", ...";
    return t;
  }
};

constexpr size_t kRowChunkBytes = size_t(256) << 10;

// ---- data rows -----------------------------------------------------------
//
// The rows are read a block at a time (a few MiB per thread) straight from
// the reader, and each block is cut at line ends into chunks that are
// parsed at once on the thread pool. A chunk is parsed as if a row began
// at its first token, which holds unless the row before ran across the
// chunk's edge (a row short of numbers continues on the next line); the
// chunks are then taken in file order, and a chunk that follows such a row
// is parsed again, on the calling thread, from where that row stood. The
// values, the warnings and the first error are therefore those of reading
// the rows one after another.

bool IsRowBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool IsRowLineEnd(char c) { return c == '\n' || c == '\r'; }
bool EndsRowToken(const char* q, const char* e) { return q == e || IsRowBlank(*q) || IsRowLineEnd(*q); }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }


// The row label at p: an integer in the plain syntax (optional sign,
// digits) that fits 64 bits, ended by a blank, a line end or e. Returns its
// end, or nullptr.
const char* ParseLabel(const char* p, const char* e) {
  const char* s = p + (*p == '+' || *p == '-');
  if (s == e || !IsDigitChar(*s)) return nullptr;
  int64_t v;
  const auto r = std::from_chars(*p == '+' ? s : p, e, v);
  if (r.ec != std::errc() || !EndsRowToken(r.ptr, e)) return nullptr;
  return r.ptr;
}

// A value at p in the plain syntax (optional sign, digits, optional "."
// fraction, optional exponent), converted in one pass and correctly
// rounded; below the double range it is 0 (with its sign), beyond it or in
// any other syntax ("nan", "inf", "2,5") it is refused (nullptr).
const char* ParseValue(const char* p, const char* e, double& v) {
  const char* s = p + (*p == '+' || *p == '-');
  if (s == e || !(IsDigitChar(*s) || *s == '.')) return nullptr;
  const auto r = std::from_chars(*p == '+' ? s : p, e, v);
  if (r.ec == std::errc::result_out_of_range) {
    if (!IsUnderflow(p, r.ptr)) return nullptr;
    v = *p == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return nullptr;
  }
  return EndsRowToken(r.ptr, e) ? r.ptr : nullptr;
}

// One chunk of data rows and what parsing it found. Line numbers are
// counted from `lineBase` (the number of lines before the chunk).
struct TRowChunk {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool last = false;  // the input ends at `end`
  int64_t lineBase = 0;

  std::vector<double> values;  // the complete rows, then the values of an unfinished one
  int64_t rows = 0;            // complete rows
  int64_t lines = 0;           // line ends passed
  std::vector<std::pair<int64_t, int64_t>> wrapped, overflowing;  // (row in chunk, line)
  bool failed = false;
  int64_t errorRow = 0, errorLine = 0;
  size_t pending = 0;          // tokens of an unfinished row at the end (label included)
  int64_t pendingLine = 0;     // the line of its label
};

// Parses the chunk's rows of `ns` values each. When `carry` > 0 the chunk
// continues a row of which `carry` tokens, the first on line `carryLine`,
// were read (values `carryValues`).
void ParseRowChunk(TRowChunk& c, size_t ns, size_t carry = 0, int64_t carryLine = 0,
                   const double* carryValues = nullptr) {
  c.values.clear();
  c.wrapped.clear();
  c.overflowing.clear();
  c.rows = 0;
  c.failed = false;
  c.pending = 0;
  if (carry > 1) c.values.insert(c.values.end(), carryValues, carryValues + (carry - 1));
  const size_t need = ns + 1;
  const char* p = c.begin;
  const char* const e = c.end;
  const char* lineStart = p;
  int64_t line = c.lineBase + 1;
  size_t tok = carry;
  int64_t first = carryLine;
  const auto fail = [&](int64_t at) {
    c.failed = true;
    c.errorRow = c.rows;
    c.errorLine = at;
  };
  // A line longer than the reader accepts is an error of that line once
  // a row needs it.
  const auto tooLong = [&] { return static_cast<size_t>(p - lineStart) > TTextReader::kMaxLineBytes; };
  for (;;) {
    // To the next token, over blanks and line ends.
    for (;;) {
      if (p == e) {
        if (c.last && tooLong()) return fail(line);
        c.lines = line - 1 - c.lineBase;
        c.pending = tok;
        c.pendingLine = first;
        return;
      }
      const char ch = *p;
      if (IsRowBlank(ch)) {
        ++p;
      } else if (IsRowLineEnd(ch)) {
        if (tooLong()) return fail(line);
        ++p;
        if (ch == '\r' && p < e && *p == '\n') ++p;
        ++line;
        lineStart = p;
      } else {
        break;
      }
    }
    if (tok == 0) {
      first = line;
      const char* q = ParseLabel(p, e);
      if (!q) return fail(line);
      p = q;
    } else {
      double v;
      const char* q = ParseValue(p, e, v);
      if (!q) return fail(line);
      c.values.push_back(v);
      p = q;
    }
    if (++tok < need) continue;
    // The row is complete; the rest of its last line is dropped.
    if (line != first) c.wrapped.emplace_back(c.rows, first);
    bool text = false;
    for (; p < e && !IsRowLineEnd(*p); ++p) {
      if (*p == '\0') return fail(line);
      text = text || !IsRowBlank(*p);
    }
    if (tooLong()) return fail(line);
    if (text) c.overflowing.emplace_back(c.rows, line);
    ++c.rows;
    tok = 0;
  }
}

// True when x (0 < x < n) is the start of a line of buf[0, n).
bool IsLineStart(const char* buf, size_t x) {
  return buf[x - 1] == '\n' || (buf[x - 1] == '\r' && buf[x] != '\n');
}

// Reads the data rows from the reader's position (the line after
// `linesBefore` lines) into the series: `np` rows of a label and `ns`
// values each. Every failure is an error of the line where it happened.
// The next block is read while the chunks of the current one are parsed.
void ReadRows(TThreadPool& pool, TTextReader& r, size_t ns, size_t np, int64_t linesBefore,
              std::vector<std::vector<double>>& series, TOddRows& wrapped, TOddRows& overflowing) {
  const size_t threads = static_cast<size_t>(pool.Threads());
  const size_t nChunks = std::max<size_t>(2, 2 * threads);
  size_t blockBytes = std::min<size_t>(nChunks * kRowChunkBytes, size_t(64) << 20);
  // A smaller file takes a block of its own size (and one byte to see its end).
  if (r.SizeKnown()) blockBytes = std::min(blockBytes, r.Size() + 1);
  std::vector<char> bufs[2] = {std::vector<char>(blockBytes + 1), std::vector<char>()};
  size_t cur = 0;
  std::vector<TRowChunk> chunks(nChunks);
  // What each chunk gives to the series: its rows [0, take) go to the
  // block's rows [at, at + take).
  struct TTake {
    size_t take, at;
  };
  std::vector<TTake> takes(nChunks);
  size_t have = 0;  // bytes in the block, from a line start
  bool ended = false;
  // The next block, read ahead: its bytes, whether the input ended, and a
  // failure to read, given only if the rows need that block.
  size_t nextHave = 0;
  bool nextEnded = false, prefetched = false;
  std::exception_ptr nextError;
  size_t done = 0;  // rows stored
  int64_t lines = linesBefore;
  size_t carry = 0;
  int64_t carryLine = 0;
  std::vector<double> carryValues;
  char lastByte = '\n';  // the last byte of the input so far
  while (done < np) {
    std::vector<char>& buf = bufs[cur];
    if (prefetched) {
      if (nextError) std::rethrow_exception(nextError);
      have = nextHave;
      ended = nextEnded;
      prefetched = false;
    }
    // Fill the block; a line longer than the block makes it grow up to the
    // longest line accepted.
    size_t cut = 0;
    bool overlong = false;
    for (;;) {
      if (!ended && have < buf.size() - 1) {
        const size_t want = buf.size() - 1 - have;
        const size_t got = r.ReadRaw(buf.data() + have, want);
        have += got;
        ended = got < want;
      }
      if (ended) {
        cut = have;
        break;
      }
      // After the last line end that is surely whole (a CR at the very end
      // may be the first half of a CR LF).
      cut = have;
      while (cut > 0 && !(buf[cut - 1] == '\n' || (buf[cut - 1] == '\r' && cut < have && buf[cut] != '\n')))
        --cut;
      if (cut > 0) break;
      if (have > TTextReader::kMaxLineBytes) {
        cut = have;  // a line too long: its chunk fails on it, and nothing after it is read
        overlong = true;
        break;
      }
      buf.resize(std::min(2 * buf.size(), TTextReader::kMaxLineBytes + 2));
    }
    if (have > 0) lastByte = buf[have - 1];
    const bool lastBlock = ended || overlong;
    if (cut == 0 && lastBlock) break;
    // Chunks cut at line starts.
    const char* const b = buf.data();
    size_t from = 0;
    for (size_t k = 0; k < nChunks; ++k) {
      size_t to = cut;
      if (k + 1 < nChunks) {
        to = std::max(from, cut / nChunks * (k + 1));
        while (to < cut && to > 0 && !IsLineStart(b, to)) ++to;
      }
      chunks[k].begin = b + from;
      chunks[k].end = b + to;
      chunks[k].last = lastBlock && to == cut;
      chunks[k].lineBase = 0;
      from = to;
    }
    // The next block starts with the unfinished line of this one.
    std::vector<char>& next = bufs[1 - cur];
    const bool readAhead = !lastBlock;
    if (readAhead) {
      if (next.size() < buf.size()) next.resize(buf.size());
      nextHave = have - cut;
      std::memcpy(next.data(), buf.data() + cut, nextHave);
      nextEnded = false;
      nextError = nullptr;
    }
    const int64_t first = readAhead ? 1 : 0;
    ParallelFor(pool, static_cast<int64_t>(nChunks) + first, [&](int64_t k) {
      if (k < first) {
        try {
          const size_t want = next.size() - 1 - nextHave;
          const size_t got = r.ReadRaw(next.data() + nextHave, want);
          nextHave += got;
          nextEnded = got < want;
        } catch (...) {
          nextError = std::current_exception();
        }
        return;
      }
      ParseRowChunk(chunks[static_cast<size_t>(k - first)], ns);
    });
    prefetched = readAhead;
    // In file order: the rows needed, their warnings and the first error. A
    // chunk after a row that ran across its edge is parsed again from there.
    const size_t blockFirst = done;
    size_t used = 0;
    for (size_t k = 0; k < nChunks && done < np; ++k) {
      TRowChunk& c = chunks[k];
      int64_t shift = lines;
      if (carry > 0) {
        c.lineBase = lines;
        ParseRowChunk(c, ns, carry, carryLine, carryValues.data());
        shift = 0;
      }
      const size_t take = static_cast<size_t>(std::min<int64_t>(c.rows, static_cast<int64_t>(np - done)));
      for (const auto& [row, line] : c.wrapped)
        if (static_cast<size_t>(row) < take) wrapped.Add(line + shift);
      for (const auto& [row, line] : c.overflowing)
        if (static_cast<size_t>(row) < take) overflowing.Add(line + shift);
      takes[k] = {take, done - blockFirst};
      used = k + 1;
      done += take;
      if (c.failed && done < np) LineError(c.errorLine + shift);
      if (done == np) break;
      lines = c.lineBase + shift + c.lines;
      carry = c.pending;
      carryLine = c.pendingLine + shift;
      if (carry > 1) carryValues.assign(c.values.end() - static_cast<std::ptrdiff_t>(carry - 1), c.values.end());
    }
    // The rows into the series: each series grown by its own task, then
    // each chunk's rows copied by its own.
    const size_t rows = done - blockFirst;
    std::vector<double*> dst(ns);
    ParallelFor(pool, static_cast<int64_t>(ns), [&](int64_t i) {
      std::vector<double>& s = series[static_cast<size_t>(i)];
      const size_t at = s.size();
      s.resize(at + rows);
      dst[static_cast<size_t>(i)] = s.data() + at;
    });
    ParallelFor(pool, static_cast<int64_t>(used), [&](int64_t k) {
      const TTake& t = takes[static_cast<size_t>(k)];
      const double* v = chunks[static_cast<size_t>(k)].values.data();
      for (size_t i = 0; i < ns; ++i) {
        double* d = dst[i] + t.at;
        for (size_t j = 0; j < t.take; ++j) d[j] = v[j * ns + i];
      }
    });
    if (done == np || lastBlock) break;
    cur = 1 - cur;
  }
  if (done < np) {
    // The input ended first: the error of the line after the last one.
    const bool midLine = !IsRowLineEnd(lastByte);
    RowsRanOut(lines + 1 + (midLine ? 1 : 0), done, np);
  }
}

TSeriesDeDatos Parse(TCommandContext& ctx, TTextReader& r, const std::string& fileName, bool headerOnly = false) {
  TStandardFormatsScope formats;
  TSeriesDeDatos s;
  s.FileName = fileName;

  std::string line = HeaderLine(r);
  if (line.find(kVersionKeyword) != std::string::npos) {
    NextToken(line);
    s.FormatVersion = HeaderInt(line, r.LineNumber());
    line = HeaderLine(r);
  } else {
    s.FormatVersion = 0;  // this line already holds NSeries
  }
  s.NSeries = HeaderInt(line, r.LineNumber(), 0);

  line = HeaderLine(r);
  for (int32_t& d : s.StartDate) d = HeaderInt(line, r.LineNumber());
  {
    // A date that does not exist would date every point wrongly (and be
    // exported as dates no table reader accepts).
    const TFechaSerie& d = s.StartDate;
    if (!IsValidDate(d[0], d[1], d[2]) || d[3] < 0 || d[3] > 23 || d[4] < 0 || d[4] > 59 || d[5] < 0 || d[5] > 59) {
      std::string msg = "Error leyendo l\xEDnea: ";
      AppendInt(msg, r.LineNumber());
      msg += " (fecha inicial inexistente: a\xF1o 1 a 9999, mes 1 a 12, d\xED" "a del mes, hora 0 a 23, minuto y "
             "segundo 0 a 59)";
      throw Exception(msg);
    }
  }

  line = HeaderLine(r);
  try {
    s.HoursBetweenSamples = EvalToReal(NextToken(line));
  } catch (const Exception&) {
    LineError(r.LineNumber());
  }
  // A step of no time, or backwards, dates nothing.
  if (!std::isfinite(s.HoursBetweenSamples) || !(s.HoursBetweenSamples > 0)) LineError(r.LineNumber());

  line = HeaderLine(r);
  s.NPoints = HeaderInt(line, r.LineNumber(), 0);
  line = HeaderLine(r);
  s.PointsPerCycle = HeaderInt(line, r.LineNumber(), 1);

  const size_t ns = static_cast<size_t>(s.NSeries);
  std::vector<TIPO_SERIE> types(0);
  if (s.FormatVersion > 0) {
    line = HeaderLine(r);
    if (line.size() < ns) LineError(r.LineNumber());
    types.resize(ns);
    for (size_t i = 0; i < ns; ++i) types[i] = line[i] == 'x' ? TIPO_SERIE::SALIDA : TIPO_SERIE::ENTRADA;
  }

  line = HeaderLine(r);
  // Only a version-0 file without rows can name more series than it has
  // bytes; such a header is taken as damage rather than allocated.
  if (ns > r.Size()) LineError(r.LineNumber());
  std::vector<std::string> names(ns);
  {
    std::string_view rest = line;
    for (size_t i = 0; i < ns && !rest.empty(); ++i) names[i] = std::string(NextTokenView(rest));
  }
  if (types.empty()) types.assign(ns, TIPO_SERIE::SALIDA);
  if (headerOnly) {
    s.Names = std::move(names);
    s.SeriesTypes = std::move(types);
    return s;
  }

  // Data rows, read straight into the series. Every value takes at least
  // two bytes of the file (a digit and a blank), which bounds the room
  // reserved for what the header promises; the memory is committed only as
  // the rows are read.
  const size_t np = static_cast<size_t>(s.NPoints);
  const size_t room = ns == 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(np, (r.Size() / 2 + 1) / ns));
  std::vector<std::vector<double>> columns(ns);
  for (std::vector<double>& c : columns) {
    c.reserve(room + 1);
    c.push_back(0.0);  // element 0 is not used
  }
  // A row short of numbers takes the rest from the next line and text after
  // a row's last value is dropped, as the format says; both usually mean a
  // damaged file (an empty cell shifts every later value by one series), so
  // the lines where they happened are reported.
  TOddRows wrapped, overflowing;
  if (np > 0) ReadRows(ctx.Pool(), r, ns, np, r.LineNumber(), columns, wrapped, overflowing);
  if (wrapped.count > 0) {
    std::string w = "Aviso: " + fileName + ": ";
    AppendInt(w, wrapped.count);
    w += wrapped.count == 1 ? " fila de datos tiene menos valores que series y sigue"
                            : " filas de datos tienen menos valores que series y siguen";
    w += " en la l\xEDnea siguiente (" + wrapped.List() +
         "); los valores que siguen pueden quedar corridos de serie.";
    ctx.Warn(w);
  }
  if (overflowing.count > 0) {
    std::string w = "Aviso: " + fileName + ": ";
    AppendInt(w, overflowing.count);
    w += overflowing.count == 1 ? " l\xEDnea de datos tiene" : " l\xEDneas de datos tienen";
    w += " texto despu\xE9s del \xFAltimo valor de su fila, que se ignor\xF3 (" + overflowing.List() + ").";
    ctx.Warn(w);
  }

  s.Names = std::move(names);
  s.SeriesTypes = std::move(types);
  s.Series.reserve(ns);
  for (std::vector<double>& c : columns) s.Series.push_back(TVectR::Adopt(std::move(c)));
  return s;
}

}  // namespace

TSeriesDeDatos TSeriesDeDatos::LoadFromFile(const std::string& fileName, TCommandContext& ctx) {
  TTextReader r;
  if (!r.Open(fileName, &ctx.Files())) CannotOpen(fileName);
  return Parse(ctx, r, fileName);
}

TSeriesDeDatos TSeriesDeDatos::LoadFromFile(const std::string& fileName) {
  TCommandContext ctx;
  return LoadFromFile(fileName, ctx);
}

TSeriesDeDatos TSeriesDeDatos::LoadHeaderFromFile(const std::string& fileName, TCommandContext& ctx) {
  TTextReader r;
  if (!r.Open(fileName, &ctx.Files())) CannotOpen(fileName);
  return Parse(ctx, r, fileName, true);
}

TSeriesDeDatos TSeriesDeDatos::LoadHeaderFromFile(const std::string& fileName) {
  TCommandContext ctx;
  return LoadHeaderFromFile(fileName, ctx);
}

TSeriesDeDatos TSeriesDeDatos::LoadFromText(std::string text, const std::string& fileName, TCommandContext& ctx) {
  TTextReader r;
  r.OpenText(std::move(text));
  return Parse(ctx, r, fileName);
}

TSeriesDeDatos TSeriesDeDatos::LoadFromText(std::string text, const std::string& fileName) {
  TCommandContext ctx;
  return LoadFromText(std::move(text), fileName, ctx);
}

void TSeriesDeDatos::WriteToFile(const std::string& fileName) {
  TThreadPool pool;
  WriteToFile(TOutputPlace(), fileName, pool);
}

void TSeriesDeDatos::WriteToFile(const TOutputPlace& place, const std::string& fileName) {
  TThreadPool pool;
  WriteToFile(place, fileName, pool);
}

std::unique_ptr<TTextWriter> TSeriesDeDatos::CreateWriter(const TOutputPlace& place, const std::string& fileName) const {
  // The file is written under a temporary name and renamed over the target
  // when complete, so a failure (a NaN, a full disk) leaves the old file as
  // it was. A target that exists but may not be written is refused as the
  // direct creation would have refused it.
  const std::string path = place.PathOf(fileName);
  if (::access(path.c_str(), F_OK) == 0 && (::access(path.c_str(), W_OK) != 0 || !FileExists(path)))
    CannotOpen(fileName);
  std::unique_ptr<TTextWriter> writer;
  try {
    writer = std::make_unique<TTextWriter>(place, fileName);
  } catch (const EInOutError&) {
    CannotOpen(fileName);
  }
  TTextWriter& w = *writer;
  TStandardFormatsScope formats;
  const size_t ns = NSeries < 0 ? 0 : static_cast<size_t>(NSeries);
  w.Put(kVersionKeyword).Put(":\t").Int(2).EndLine();
  w.Int(NSeries).EndLine();
  for (size_t k = 0; k < StartDate.size(); ++k) {
    if (k > 0) w.Tab();
    w.Int(StartDate[k]);
  }
  w.EndLine();
  w.Real(HoursBetweenSamples).EndLine();
  w.Int(NPoints).EndLine();
  w.Int(PointsPerCycle).EndLine();
  for (size_t i = 0; i < ns; ++i) w.Put(SeriesTypes[i] == TIPO_SERIE::SALIDA ? 'x' : 'y');
  w.EndLine();
  for (size_t i = 0; i < ns; ++i) {
    if (i > 0) w.Tab();
    w.Put(Names[i]);
  }
  w.EndLine();
  return writer;
}

void TSeriesDeDatos::WriteToFile(const TOutputPlace& place, const std::string& fileName, TThreadPool& pool) {
  // The fields are public and callers change them: a count that the lists
  // do not back is refused before anything is created.
  const size_t ns = NSeries < 0 ? 0 : static_cast<size_t>(NSeries);
  if (NSeries < 0 || NPoints < 0 || Names.size() < ns || Series.size() < ns || SeriesTypes.size() < ns)
    throw ERangeError();
  for (size_t i = 0; i < ns; ++i)
    if (Series[i].Count() < NPoints) throw ERangeError();

  std::unique_ptr<TTextWriter> writer = CreateWriter(place, fileName);
  TTextWriter& w = *writer;
  TStandardFormatsScope formats;

  // The rows are formatted in parallel, a chunk of rows into a buffer of
  // its own, and the buffers are written in order, one write each.
  std::vector<const double*> src(ns);
  for (size_t i = 0; i < ns; ++i) src[i] = Series[i].Data();
  const size_t np = static_cast<size_t>(NPoints);
  const size_t rowBytes = 23 * ns + 13;  // the label, and a TAB and 22 characters per value
  const size_t rowsPerChunk = std::max<size_t>(1, kRowChunkBytes / rowBytes);
  const size_t nChunks = std::max<size_t>(2, 2 * static_cast<size_t>(pool.Threads()));
  std::vector<std::string> chunks(nChunks);
  for (size_t first = 0; first < np; first += rowsPerChunk * nChunks) {
    const size_t wave = std::min(nChunks, (np - first + rowsPerChunk - 1) / rowsPerChunk);
    ParallelFor(pool, static_cast<int64_t>(wave), [&](int64_t k) {
      // Formatted into a string of the task's own and moved in at the end:
      // appending through chunks[k] would write to string headers that
      // share cache lines with the neighbouring tasks'.
      std::string out;
      const size_t j0 = first + static_cast<size_t>(k) * rowsPerChunk;
      const size_t j1 = std::min(np, j0 + rowsPerChunk);
      out.reserve((j1 - j0) * rowBytes);
      for (size_t j = j0; j < j1; ++j) {
        AppendInt(out, static_cast<int64_t>(j + 1));
        for (size_t i = 0; i < ns; ++i) {
          out += '\t';
          AppendReal(out, src[i][j]);
        }
        out += "\r\n";
      }
      chunks[static_cast<size_t>(k)] = std::move(out);
    });
    for (size_t k = 0; k < wave; ++k) w.Write(std::move(chunks[k]));
  }
  w.Close();
  FileName = fileName;
}

}  // namespace tamboril
