#include "commands/csv_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "commands/command_support.h"
#include "commands/csv_row_reader.h"
#include "core/thread_pool.h"
#include "core/gap_threshold.h"
#include "model/series_file.h"
#include "core/errors.h"
#include "stats/calendar.h"
#include "text/number_format.h"
#include "text/deferred_commits.h"
#include "text/encoding.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// More values than this (points x series) is a date typed wrongly, not a
// series: the file would need gigabytes.
constexpr int64_t kMaxValues = 50'000'000;

[[noreturn]] void CsvError(const std::string& file, int64_t line, int64_t column, const std::string& reason) {
  throw Exception("Error en el CSV " + file + ", l\xEDnea " + std::to_string(line) + ", columna " +
                  std::to_string(column) + ": " + reason);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A date (or date-time) as written, and its offset from UTC in minutes.
struct TCsvDate {
  TFechaSerie D{};
  int32_t OffsetMinutes = 0;
  bool HasTime = false;
  int64_t Seconds() const {
    return DayNumber(D[0], D[1], D[2]) * 86400 + D[3] * 3600 + D[4] * 60 + D[5] - OffsetMinutes * 60;
  }
};

bool Digits(std::string_view s, size_t pos, size_t n, int32_t& v) {
  if (pos + n > s.size()) return false;
  v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

bool ParseIsoDate(std::string_view s, TCsvDate& out) {
  TCsvDate r;
  r.D = {0, 1, 1, 0, 0, 0};
  if (!Digits(s, 0, 4, r.D[0])) return false;
  size_t p = 4;
  if (p < s.size()) {
    if (s[p] != '-' || !Digits(s, p + 1, 2, r.D[1])) return false;
    p += 3;
    if (p < s.size()) {
      if (s[p] != '-' || !Digits(s, p + 1, 2, r.D[2])) return false;
      p += 3;
    }
  }
  if (!IsValidDate(r.D[0], r.D[1], r.D[2])) return false;
  if (p < s.size()) {
    if ((s[p] != 'T' && s[p] != ' ') || p != 10) return false;
    if (!Digits(s, p + 1, 2, r.D[3]) || p + 3 >= s.size() || s[p + 3] != ':' || !Digits(s, p + 4, 2, r.D[4]))
      return false;
    p += 6;
    r.HasTime = true;
    if (p < s.size() && s[p] == ':') {
      if (!Digits(s, p + 1, 2, r.D[5])) return false;
      p += 3;
      if (p < s.size() && (s[p] == '.' || s[p] == ',')) {  // a fraction of a second must be zero
        ++p;
        if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
        while (p < s.size() && s[p] == '0') ++p;
        if (p < s.size() && s[p] >= '0' && s[p] <= '9') return false;
      }
    }
    if (r.D[3] > 23 || r.D[4] > 59 || r.D[5] > 59) return false;
    if (p < s.size() && s[p] == 'Z') {
      ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
      const int32_t sign = s[p] == '-' ? -1 : 1;
      int32_t oh = 0, om = 0;
      if (!Digits(s, p + 1, 2, oh)) return false;
      p += 3;
      if (p < s.size() && s[p] == ':') ++p;
      if (p < s.size()) {
        if (!Digits(s, p, 2, om)) return false;
        p += 2;
      }
      if (oh > 23 || om > 59) return false;
      r.OffsetMinutes = sign * (oh * 60 + om);
    }
  }
  if (p != s.size()) return false;
  out = r;
  return true;
}

// The cells read as missing values. Asked only of a cell that is not a
// number (none of these is one), and by length before any comparison.
bool IsNaCell(std::string_view s) {
  static constexpr std::string_view kNa[] = {"#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN", "-nan",
                                             "1.#IND", "1.#QNAN", "<NA>", "N/A",     "NA",       "NULL", "NaN",
                                             "None", "n/a",      "nan",  "null"};
  if (s.empty()) return true;
  if (s.size() > 8) return false;
  for (std::string_view na : kNa)
    if (na.size() == s.size() && na == s) return true;
  return false;
}

// A number filling the whole cell, with `decimal` as its decimal separator.
bool ParseCell(std::string_view s, char decimal, double& v) {
  char buf[64];
  std::string longCell;
  if (decimal != '.') {
    if (s.find('.') != std::string_view::npos) return false;
    char* t = buf;
    if (s.size() > sizeof buf) {
      longCell.resize(s.size());
      t = longCell.data();
    }
    std::replace_copy(s.begin(), s.end(), t, decimal, '.');
    s = std::string_view(t, s.size());
  }
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '-' || s.front() == '.')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// A series name without the separators of the series file (TAB, blank,
// comma, semicolon), which would split it on reading.
std::string SeriesName(std::string_view raw, size_t column) {
  std::string n = Utf8ToCp1252(Trim(raw));
  for (char& ch : n)
    if (ch == '\t' || ch == ' ' || ch == ',' || ch == ';' || ch == '\r' || ch == '\n') ch = '_';
  if (n.empty()) n = "serie" + std::to_string(column);
  return n;
}

std::string DefaultOutput(const std::string& input, const char* extension) {
  std::string base = BaseName(input);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base + extension;
}

std::string HoursText(int64_t seconds) { return FormatGeneral(static_cast<double>(seconds) / 3600.0, 10); }

// The field's text trimmed of blanks: a view of the table itself unless
// the field holds doubled quotes or line ends.
std::string_view FieldText(const TCsvCell& c, std::string& scratch) {
  if (!c.Escaped) return Trim(c.Raw);
  scratch = CellText(c);
  return Trim(scratch);
}

bool IsBlankRow(const std::vector<TCsvCell>& cells) { return cells.size() == 1 && Trim(cells[0].Raw).empty(); }

// What parsing one piece of the data rows found. The first row error
// (ragged, without a date, or with a date not after the one before) and
// the first cell that is not a number are kept with their messages, to be
// told in the order the whole table's checks are made.
struct TCsvChunk {
  const char* Begin = nullptr;
  const char* End = nullptr;
  int64_t LineEnds = 0;              // line ends inside the piece
  bool SyntaxFailed = false;
  TCsvSyntaxError Syntax;
  std::vector<int64_t> RowLineEnds;  // per data row: line ends before it within the piece
  std::vector<TCsvDate> Dates;
  std::vector<double> Values;        // the series' values row after row, while no error is found
  std::string FirstDate;             // the date as written on row 0, for the order across pieces
  int64_t RowErrorAt = -1, RowErrorColumn = 0;
  std::string RowError;
  int64_t ValueErrorAt = -1, ValueErrorColumn = 0;
  std::string ValueError;
  int64_t EmptyCells = 0, LowValues = 0;
};

void ParseChunk(TCsvChunk& c, char delimiter, char decimal, size_t ncols) {
  TCsvRowReader rows(c.Begin, c.End, delimiter);
  std::vector<TCsvCell> cells;
  std::string scratch;
  // Room for every line of the piece, so that the lists are not copied as
  // they grow.
  const size_t lines = static_cast<size_t>(std::count(c.Begin, c.End, '\n')) + 1;
  c.RowLineEnds.reserve(lines);
  c.Dates.reserve(lines);
  c.Values.reserve(lines * (ncols - 1));
  while (rows.Next(cells)) {
    if (IsBlankRow(cells)) continue;
    const int64_t r = static_cast<int64_t>(c.Dates.size());
    c.RowLineEnds.push_back(rows.RowLineEnds());
    c.Dates.emplace_back();
    if (c.RowErrorAt >= 0) continue;
    auto rowError = [&](int64_t column, std::string reason) {
      c.RowErrorAt = r;
      c.RowErrorColumn = column;
      c.RowError = std::move(reason);
    };
    if (cells.size() != ncols) {
      rowError(static_cast<int64_t>(std::min(cells.size(), ncols) + 1),
               "la fila tiene " + std::to_string(cells.size()) + " campos y la cabecera " + std::to_string(ncols));
      continue;
    }
    const std::string_view d = FieldText(cells[0], scratch);
    TCsvDate& date = c.Dates.back();
    if (!ParseIsoDate(d, date)) {
      rowError(1, "fecha no reconocida \"" + std::string(d) + "\" (se espera AAAA, AAAA-MM, AAAA-MM-DD, AAAA-MM-DD HH:MM o AAAA-MM-DD HH:MM:SS, con T o un espacio antes de la hora y, tras ella, Z o un desfase como +01:00 si se quiere)");
      continue;
    }
    if (r == 0) {
      c.FirstDate = std::string(d);
    } else if (date.Seconds() <= c.Dates[static_cast<size_t>(r - 1)].Seconds()) {
      rowError(1, "la fecha " + std::string(d) + " no es posterior a la de la fila anterior");
      continue;
    }
    if (c.ValueErrorAt >= 0) continue;
    for (size_t j = 1; j < ncols; ++j) {
      const std::string_view cell = FieldText(cells[j], scratch);
      double v;
      if (ParseCell(cell, decimal, v)) {
        if (v <= kDefaultGapThreshold) ++c.LowValues;
      } else if (IsNaCell(cell)) {
        ++c.EmptyCells;
        v = kDefaultGapThreshold;
      } else {
        c.ValueErrorAt = r;
        c.ValueErrorColumn = static_cast<int64_t>(j) + 1;
        c.ValueError = "valor no num\xE9rico \"" + std::string(cell) + "\"";
        std::vector<double>().swap(c.Values);
        break;
      }
      c.Values.push_back(v);
    }
  }
  c.SyntaxFailed = rows.Failed();
  c.Syntax = rows.Error();
  c.LineEnds = rows.LineEnds();
}

// The whole input as it is, in storage that is not cleared first, and whose
// pages can be given back piece by piece once parsed.
class TTableBytes {
 public:
  TTableBytes(TTextReader& reader, const std::string& path, TThreadPool& pool) {
    if (ReadInParallel(reader, path, pool)) return;
    if (reader.SizeKnown()) {
      size_ = reader.Size();
      data_.reset(new char[size_ + 1]);
      size_ = reader.ReadRaw(data_.get(), size_);
    }
    std::string more;  // what a pipe holds, or what a file gained since it was opened
    char block[1 << 16];
    for (size_t n; (n = reader.ReadRaw(block, sizeof block)) > 0;) more.append(block, n);
    if (!more.empty() || !data_) {
      std::unique_ptr<char[]> all(new char[size_ + more.size() + 1]);
      if (size_ > 0) std::memcpy(all.get(), data_.get(), size_);
      if (!more.empty()) std::memcpy(all.get() + size_, more.data(), more.size());
      data_ = std::move(all);
      size_ += more.size();
    }
  }
  std::string_view View() const { return {data_.get(), size_}; }
  /// The pages wholly inside [from, to) will not be read again.
  void Release(const char* from, const char* to) const {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t b = reinterpret_cast<uintptr_t>(to) / page * page;
    if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
  }
  void Free() {
    data_.reset();
    size_ = 0;
  }

 private:
  // A large regular file is read in blocks at once through a descriptor of
  // its own, when that is the very file the reader opened (same identity);
  // false, with nothing read, otherwise.
  bool ReadInParallel(TTextReader& reader, const std::string& path, TThreadPool& pool) {
    constexpr size_t kBlock = size_t(4) << 20;
    TFileIdentity id;
    if (pool.Threads() < 2 || !reader.SizeKnown() || !reader.Identity(id) || reader.Size() < 2 * kBlock) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool same = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == id.Device &&
                      static_cast<uint64_t>(st.st_ino) == id.Inode && st.st_size == id.Size &&
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec == id.ModTimeNs;
    bool whole = same;
    if (same) {
      size_ = static_cast<size_t>(id.Size);
      data_.reset(new char[size_ + 1]);
      std::vector<char> complete((size_ + kBlock - 1) / kBlock, 0);
      ParallelFor(pool, static_cast<int64_t>(complete.size()), [&](int64_t k) {
        const size_t from = static_cast<size_t>(k) * kBlock, n = std::min(kBlock, size_ - from);
        size_t got = 0;
        while (got < n) {
          const ssize_t r = ::pread(fd, data_.get() + from + got, n - got, static_cast<off_t>(from + got));
          if (r < 0 && errno == EINTR) continue;
          if (r <= 0) return;
          got += static_cast<size_t>(r);
        }
        complete[static_cast<size_t>(k)] = 1;
      });
      for (char c : complete) whole = whole && c != 0;
    }
    ::close(fd);
    if (!whole) Free();
    return whole;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

bool IsLineEnd(const char* p, const char* end) { return *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')); }

// A NUL byte makes the file something else than a text table.
void CheckNoNul(const std::string& file, std::string_view text, char delimiter, TThreadPool& pool) {
  const size_t piece = size_t(1) << 22;
  const size_t pieces = (text.size() + piece - 1) / piece;
  std::vector<size_t> at(pieces, std::string::npos);
  ParallelFor(pool, static_cast<int64_t>(pieces), [&](int64_t k) {
    const size_t from = static_cast<size_t>(k) * piece;
    const size_t n = std::min(piece, text.size() - from);
    if (const void* z = std::memchr(text.data() + from, '\0', n))
      at[static_cast<size_t>(k)] = static_cast<size_t>(static_cast<const char*>(z) - text.data());
  });
  for (size_t k = 0; k < pieces; ++k) {
    if (at[k] == std::string::npos) continue;
    const char* const b = text.data();
    const char* const end = b + text.size();
    int64_t line = 1, column = 1;
    for (const char* p = b; p != b + at[k]; ++p) {
      if (IsLineEnd(p, end)) {
        ++line;
        column = 1;
      } else if (*p == delimiter) {
        ++column;
      }
    }
    CsvError(file, line, column, "hay un byte NUL: no es un archivo de texto");
  }
}

}  // namespace

std::string ImportarCsv(const TCsvImportParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  const std::string file = p.CsvFile;
  if (p.Delimiter == p.Decimal) throw Exception("import-csv: el separador de campos y el decimal no pueden ser iguales.");
  if (p.Delimiter == '"' || p.Delimiter == '\r' || p.Delimiter == '\n')
    throw Exception("import-csv: separador de campos no v\xE1lido.");
  if (p.PointsPerCycle < 0) throw Exception("import-csv: los puntos por ciclo deben ser al menos 1.");
  TTextReader reader;
  if (!reader.Open(AbsolutePath(file), &ctx.Files())) throw EInOutError("No puedo abrir el archivo: " + file);
  TThreadPool& pool = ctx.Pool();
  TTableBytes bytes(reader, AbsolutePath(file), pool);
  const std::string_view text = bytes.View();
  CheckNoNul(file, text, p.Delimiter, pool);
  const char* const textEnd = text.data() + text.size();
  const char* begin = text.data();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") begin += 3;  // UTF-8 byte-order mark
  // A syntax error's line; at the end of the text, the line after the last.
  const bool endsInLineEnd = textEnd != begin && (textEnd[-1] == '\n' || textEnd[-1] == '\r');
  auto syntaxError = [&](const TCsvSyntaxError& e, int64_t lineEndsBefore) {
    CsvError(file, 1 + lineEndsBefore + e.LineEnds + (e.AtEnd && !endsInLineEnd ? 1 : 0), e.Column, e.Reason);
  };

  // The header is the first row that is not blank.
  TCsvRowReader headerReader(begin, textEnd, p.Delimiter);
  std::vector<TCsvCell> headerCells;
  bool haveHeader = false;
  while (!haveHeader && headerReader.Next(headerCells)) haveHeader = !IsBlankRow(headerCells);
  if (headerReader.Failed()) syntaxError(headerReader.Error(), 0);
  const size_t ncols = haveHeader ? headerCells.size() : 1;
  const int64_t headerLine = 1 + headerReader.RowLineEnds();
  std::vector<std::string> headerNames;
  for (size_t j = 1; j < ncols; ++j) headerNames.push_back(SeriesName(CellText(headerCells[j]), j));
  // A one-field header holding ";" is a table of another separator.
  const bool semicolons = p.Delimiter != ';' && haveHeader && ncols < 2 &&
                          CellText(headerCells[0]).find(';') != std::string::npos;

  // The data rows are cut into pieces at row starts, found from the parity
  // of the quotes before each cut, and the pieces are parsed at once.
  const char* const dataBegin = headerReader.Position();
  const size_t dataBytes = static_cast<size_t>(textEnd - dataBegin);
  const size_t pieces = std::clamp<size_t>(dataBytes >> 20, 1, 4 * static_cast<size_t>(pool.Threads()));
  std::vector<const char*> bound(pieces + 1);
  for (size_t k = 0; k <= pieces; ++k) bound[k] = dataBegin + dataBytes / pieces * k;
  bound[pieces] = textEnd;
  std::vector<int64_t> quotes(pieces);
  ParallelFor(pool, static_cast<int64_t>(pieces), [&](int64_t k) {
    quotes[static_cast<size_t>(k)] = std::count(bound[static_cast<size_t>(k)], bound[static_cast<size_t>(k) + 1], '"');
  });
  std::vector<const char*> cut(pieces, nullptr);
  std::vector<bool> inside(pieces, false);
  for (size_t k = 1; k < pieces; ++k) inside[k] = inside[k - 1] != (quotes[k - 1] % 2 != 0);
  ParallelFor(pool, static_cast<int64_t>(pieces) - 1, [&](int64_t i) {
    const size_t k = static_cast<size_t>(i) + 1;
    cut[k] = NextRowStart(bound[k], bound[k + 1], inside[k]);
  });
  std::vector<TCsvChunk> chunks;
  chunks.emplace_back().Begin = dataBegin;
  for (size_t k = 1; k < pieces; ++k)
    if (cut[k] != nullptr) {
      chunks.back().End = cut[k];
      chunks.emplace_back().Begin = cut[k];
    }
  chunks.back().End = textEnd;
  ParallelFor(pool, static_cast<int64_t>(chunks.size()), [&](int64_t k) {
    TCsvChunk& c = chunks[static_cast<size_t>(k)];
    ParseChunk(c, p.Delimiter, p.Decimal, ncols);
    bytes.Release(c.Begin, c.End);  // what is kept of it has been copied
  });
  std::vector<int64_t> lineBase(chunks.size());  // line ends before each piece
  int64_t dataRows = 0;
  for (size_t k = 0; k < chunks.size(); ++k) {
    lineBase[k] = k == 0 ? headerReader.LineEnds() : lineBase[k - 1] + chunks[k - 1].LineEnds;
    if (chunks[k].SyntaxFailed) syntaxError(chunks[k].Syntax, lineBase[k]);
    dataRows += static_cast<int64_t>(chunks[k].Dates.size());
  }
  bytes.Free();  // what is still needed of it has been copied

  if (!haveHeader) CsvError(file, 1, 1, "el archivo est\xE1 vac\xEDo");
  if (ncols < 2) {
    CsvError(file, headerLine, 1,
             std::string("la cabecera necesita una columna de fechas y al menos una serie") +
                 (semicolons ? " (los campos parecen separados por \";\": use --delimiter ';' y, si hace falta, --decimal ',')"
                             : ""));
  }
  auto rowLine = [&](size_t k, int64_t r) { return 1 + lineBase[k] + chunks[k].RowLineEnds[static_cast<size_t>(r)]; };
  if (dataRows < 2) {
    int64_t last = headerLine;
    for (size_t k = 0; k < chunks.size(); ++k)
      if (!chunks[k].Dates.empty()) last = rowLine(k, static_cast<int64_t>(chunks[k].Dates.size()) - 1);
    CsvError(file, last, 1, "se necesitan al menos dos filas de datos para deducir el paso");
  }
  const int32_t ns = static_cast<int32_t>(ncols - 1);
  // The first row error in the order of the rows; a piece's first row must
  // also follow the last date of the piece before.
  const TCsvDate* previous = nullptr;
  for (size_t k = 0; k < chunks.size(); ++k) {
    const TCsvChunk& c = chunks[k];
    if (c.Dates.empty()) continue;
    if (c.RowErrorAt != 0 && previous != nullptr && c.Dates[0].Seconds() <= previous->Seconds())
      CsvError(file, rowLine(k, 0), 1, "la fecha " + c.FirstDate + " no es posterior a la de la fila anterior");
    if (c.RowErrorAt >= 0) CsvError(file, rowLine(k, c.RowErrorAt), c.RowErrorColumn, c.RowError);
    previous = &c.Dates.back();
  }
  // The rows as one list, with index 0 for the header, and their times.
  const size_t nrows = static_cast<size_t>(dataRows) + 1;
  std::vector<TCsvDate> dates(nrows);
  std::vector<int64_t> lines(nrows), seconds(nrows);
  std::vector<size_t> firstRow(chunks.size());
  lines[0] = headerLine;
  for (size_t k = 0, at = 1; k < chunks.size(); at += chunks[k].Dates.size(), ++k) firstRow[k] = at;
  ParallelFor(pool, static_cast<int64_t>(chunks.size()), [&](int64_t i) {
    const size_t k = static_cast<size_t>(i);
    TCsvChunk& c = chunks[k];
    for (size_t r = 0, at = firstRow[k]; r < c.Dates.size(); ++r, ++at) {
      dates[at] = c.Dates[r];
      seconds[at] = c.Dates[r].Seconds();
      lines[at] = rowLine(k, static_cast<int64_t>(r));
    }
    std::vector<TCsvDate>().swap(c.Dates);
    std::vector<int64_t>().swap(c.RowLineEnds);
  });

  // The step: whole calendar months when every date falls on the same day
  // of the month (or on the last day of each month) at the same time;
  // otherwise a fixed number of seconds.
  bool calendar = true, monthEnd = true, sameDay = true;
  for (size_t r = 1; r < nrows; ++r) {
    const TFechaSerie& a = dates[r].D;
    const TFechaSerie& b = dates[1].D;
    if (a[3] != b[3] || a[4] != b[4] || a[5] != b[5] || dates[r].OffsetMinutes != dates[1].OffsetMinutes) calendar = false;
    if (a[2] != b[2]) sameDay = false;
    if (a[2] != DaysInMonth(a[0], a[1])) monthEnd = false;
  }
  calendar = calendar && (sameDay || monthEnd);
  std::vector<int64_t> pos(nrows);  // step index of each row, from 0
  int32_t months = 0;
  int64_t stepSeconds = 0;
  if (calendar) {
    auto monthIndex = [](const TFechaSerie& d) { return static_cast<int64_t>(d[0]) * 12 + d[1] - 1; };
    int64_t step = INT64_MAX;
    for (size_t r = 2; r < nrows; ++r) step = std::min(step, monthIndex(dates[r].D) - monthIndex(dates[r - 1].D));
    for (size_t r = 2; r < nrows && step > 0; ++r)
      if ((monthIndex(dates[r].D) - monthIndex(dates[r - 1].D)) % step != 0) step = 0;
    if (step == 1 || step == 3 || step == 12) {
      months = static_cast<int32_t>(step);
      for (size_t r = 1; r < nrows; ++r) pos[r] = (monthIndex(dates[r].D) - monthIndex(dates[1].D)) / step;
    }
  }
  if (months == 0) {
    stepSeconds = INT64_MAX;
    for (size_t r = 2; r < nrows; ++r) stepSeconds = std::min(stepSeconds, seconds[r] - seconds[r - 1]);
    for (size_t r = 2; r < nrows; ++r) {
      const int64_t d = seconds[r] - seconds[r - 1];
      if (d % stepSeconds != 0)
        CsvError(file, lines[r], 1,
                 "espaciado irregular: " + HoursText(d) + " horas desde la fila anterior, que no es m\xFAltiplo del paso de " +
                     HoursText(stepSeconds) + " horas");
    }
    for (size_t r = 1; r < nrows; ++r) pos[r] = (seconds[r] - seconds[1]) / stepSeconds;
  }
  const int64_t npoints = pos.back() + 1;
  if (npoints * ns > kMaxValues)
    CsvError(file, lines.back(), 1,
             "las fechas abarcan " + std::to_string(npoints) + " pasos, demasiados para " + std::to_string(ns) +
                 (ns == 1 ? " serie" : " series"));
  // Rows missing between the dates beyond a multiple of the rows present
  // are a date typed wrongly, or a table that is mostly gaps.
  const int64_t present = dataRows, missingRows = npoints - present;
  const int64_t ratio = p.MaxGapRatio;
  if (missingRows / present > ratio || (missingRows / present == ratio && missingRows % present != 0))
    CsvError(file, lines.back(), 1,
             "las fechas dejan " + std::to_string(missingRows) + " filas faltantes para " + std::to_string(present) +
                 " presentes, m\xE1s de " + std::to_string(ratio) +
                 " por fila presente: si son correctas, ind\xEDquelo con --max-gap-ratio");

  TSeriesDeDatos s;
  s.FormatVersion = 2;
  s.NSeries = ns;
  s.StartDate = dates[1].D;
  s.NPoints = static_cast<int32_t>(npoints);
  if (months > 0) {
    s.HoursBetweenSamples = 730.0 * months;
    s.PointsPerCycle = months == 1 ? 12 : months == 3 ? 4 : 1;
  } else {
    s.HoursBetweenSamples = static_cast<double>(stepSeconds) / 3600.0;
    if (stepSeconds == 7 * 86400)
      s.PointsPerCycle = 52;
    else if ((365 * 86400) % stepSeconds == 0)
      s.PointsPerCycle = static_cast<int32_t>(365 * 86400 / stepSeconds);
    else if (p.PointsPerCycle == 0)
      CsvError(file, lines[2], 1,
               "no puedo deducir los puntos por ciclo de un paso de " + HoursText(stepSeconds) +
                   " horas: ind\xEDquelos con --points-per-cycle");
  }
  if (p.PointsPerCycle > 0) s.PointsPerCycle = p.PointsPerCycle;
  s.Names = std::move(headerNames);
  s.SeriesTypes.assign(static_cast<size_t>(ns), TIPO_SERIE::SALIDA);
  for (const TCsvChunk& c : chunks)
    if (c.ValueErrorAt >= 0)
      CsvError(file, lines[firstRow[static_cast<size_t>(&c - chunks.data())] + static_cast<size_t>(c.ValueErrorAt)],
               c.ValueErrorColumn, c.ValueError);
  // Only the rows' places are needed from here on.
  std::vector<TCsvDate>().swap(dates);
  std::vector<int64_t>().swap(seconds);
  std::vector<int64_t>().swap(lines);
  // Every point is a gap until its row is copied in; without missing rows
  // every point has a row.
  s.Series.resize(static_cast<size_t>(ns));
  ParallelFor(pool, static_cast<int64_t>(ns), [&](int64_t i) {
    TVectR& v = s.Series[static_cast<size_t>(i)];
    v = TVectR(s.NPoints);
    if (missingRows > 0)
      for (int32_t k = 1; k <= s.NPoints; ++k) v[k] = kDefaultGapThreshold;
  });
  int64_t emptyCells = 0, lowValues = 0;
  ParallelFor(pool, static_cast<int64_t>(chunks.size()), [&](int64_t k) {
    TCsvChunk& c = chunks[static_cast<size_t>(k)];
    const size_t rows = c.Values.size() / static_cast<size_t>(ns);
    for (size_t r = 0; r < rows; ++r) {
      const int32_t at = static_cast<int32_t>(pos[firstRow[static_cast<size_t>(k)] + r] + 1);
      const double* v = c.Values.data() + r * static_cast<size_t>(ns);
      for (int32_t j = 0; j < ns; ++j) s.Series[static_cast<size_t>(j)][at] = v[j];
    }
    std::vector<double>().swap(c.Values);
  });
  for (const TCsvChunk& c : chunks) {
    emptyCells += c.EmptyCells;
    lowValues += c.LowValues;
  }
  if (missingRows > 0 || emptyCells > 0)
    ctx.Warn("import-csv: " + std::to_string(missingRows) + " filas faltantes y " + std::to_string(emptyCells) +
            " celdas vac\xED" "as quedan como faltantes (" + kDefaultGapThresholdText + ").");
  if (lowValues > 0)
    ctx.Warn("import-csv: " + std::to_string(lowValues) +
            " valores son menores o iguales a " + kDefaultGapThresholdText +
            " y se tomar\xE1n como faltantes al filtrar.");

  const std::string out = p.Output.empty() ? DefaultOutput(file, ".txt") : p.Output;
  const std::string input = AbsolutePath(file);
  const TOutputPlace place = ctx.Output();
  if (AbsolutePath(place.PathOf(out)) == input) throw Exception("import-csv: el archivo de salida es el mismo CSV: " + out);
  {
    // The blocks are handed to the kernel on a thread of their own while
    // the next ones are formatted.
    TDeferredCommits commits;
    s.WriteToFile(place, out, pool);
    commits.Finish();
  }
  return AbsolutePath(place.PathOf(out));
}

std::string ExportarCsv(const TCsvExportParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  if (p.Delimiter == p.Decimal) throw Exception("export-csv: el separador de campos y el decimal no pueden ser iguales.");
  const double threshold = EvalToReal(p.Threshold);
  const std::string input = AbsolutePath(p.SeriesFile);
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(p.SeriesFile, ctx);
  bool withTime = false;
  for (int64_t k = 1; k <= s.NPoints && !withTime; ++k) {
    const TFechaSerie d = PointDate(s.StartDate, s.PointsPerCycle, s.HoursBetweenSamples, k);
    withTime = d[3] != 0 || d[4] != 0 || d[5] != 0;
  }
  auto quoted = [&](const std::string& t) {
    if (t.find_first_of(std::string("\"\r\n") + p.Delimiter) == std::string::npos) return t;
    std::string q = "\"";
    for (char ch : t) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
  };
  const std::string out = p.Output.empty() ? DefaultOutput(p.SeriesFile, ".csv") : p.Output;
  const TOutputPlace place = ctx.Output();
  if (AbsolutePath(place.PathOf(out)) == input)
    throw Exception("export-csv: el archivo de salida es el mismo archivo de series: " + out);
  TTextWriter w(place, out);
  w.Put("fecha");
  for (int32_t i = 0; i < s.NSeries; ++i) w.Put(p.Delimiter).Put(quoted(ToDisplayText(s.Names[static_cast<size_t>(i)])));
  w.EndLine();
  char buf[64];
  for (int32_t k = 1; k <= s.NPoints; ++k) {
    w.Put(IsoDate(PointDate(s.StartDate, s.PointsPerCycle, s.HoursBetweenSamples, k), withTime));
    for (int32_t i = 0; i < s.NSeries; ++i) {
      w.Put(p.Delimiter);
      const double v = s.Series[static_cast<size_t>(i)][k];
      if (v <= threshold || !std::isfinite(v)) continue;
      const auto r = std::to_chars(buf, buf + sizeof buf, v);
      std::string t(buf, r.ptr);
      if (p.Decimal != '.') std::replace(t.begin(), t.end(), '.', p.Decimal);
      w.Put(t);
    }
    w.EndLine();
  }
  w.Close();
  return AbsolutePath(place.PathOf(out));
}

}  // namespace tamboril
