#include "commands/csv_files.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "commands/command_support.h"
#include "core/gap_threshold.h"
#include "model/series_file.h"
#include "core/errors.h"
#include "stats/calendar.h"
#include "text/number_format.h"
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

struct TCsvRow {
  int64_t Line = 0;  // line of the file where the row starts
  std::vector<std::string> Fields;
};

[[noreturn]] void CsvError(const std::string& file, int64_t line, int64_t column, const std::string& reason) {
  throw Exception("Error en el CSV " + file + ", l\xEDnea " + std::to_string(line) + ", columna " +
                  std::to_string(column) + ": " + reason);
}

// Collects the rows the parser hands out, each with the line it starts on.
struct TCollector {
  std::vector<TCsvRow> Rows;
  TCsvRow Current;
  int64_t Line = 1;  // the line being fed
  bool InRow = false;
};

void OnField(void* data, size_t len, void* ctx) {
  auto* c = static_cast<TCollector*>(ctx);
  if (!c->InRow) {
    c->Current.Line = c->Line;
    c->InRow = true;
  }
  c->Current.Fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? len : 0);
}

void OnRowEnd(int, void* ctx) {
  auto* c = static_cast<TCollector*>(ctx);
  if (!c->InRow) c->Current.Line = c->Line;
  c->Rows.push_back(std::move(c->Current));
  c->Current = TCsvRow{};
  c->InRow = false;
}

int IsBlankSpace(unsigned char ch) { return ch == ' '; }
int IsBlankSpaceOrTab(unsigned char ch) { return ch == ' ' || ch == '\t'; }

std::vector<TCsvRow> ParseCsv(const std::string& file, std::string text, char delimiter) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // UTF-8 byte-order mark
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) throw std::bad_alloc();
  struct TFree {
    csv_parser* p;
    ~TFree() { csv_free(p); }
  } freeParser{&parser};
  csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
  csv_set_space_func(&parser, delimiter == '\t' ? IsBlankSpace : IsBlankSpaceOrTab);
  TCollector c;
  // Fed one line at a time so that an error is placed on its line.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    const size_t n = end - pos;
    if (csv_parse(&parser, text.data() + pos, n, OnField, OnRowEnd, &c) != n)
      CsvError(file, c.Line, static_cast<int64_t>(c.Current.Fields.size()) + 1,
               csv_error(&parser) == CSV_EPARSE ? "comillas mal formadas" : csv_strerror(csv_error(&parser)));
    pos = end;
    if (end <= text.size() && text[end - 1] == '\n') ++c.Line;
  }
  if (csv_fini(&parser, OnField, OnRowEnd, &c) != 0)
    CsvError(file, c.Line, static_cast<int64_t>(c.Current.Fields.size()) + 1, "comillas sin cerrar al final del archivo");
  return std::move(c.Rows);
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

bool IsNaCell(std::string_view s) {
  static const char* const kNa[] = {"",        "#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN",
                                    "-nan",    "1.#IND", "1.#QNAN", "<NA>", "N/A",     "NA",       "NULL",
                                    "NaN",     "None", "n/a",      "nan",  "null"};
  for (const char* na : kNa)
    if (s == na) return true;
  return false;
}

// A number filling the whole cell, with `decimal` as its decimal separator.
bool ParseCell(std::string_view s, char decimal, double& v) {
  std::string t(s);
  if (decimal != '.') {
    if (t.find('.') != std::string::npos) return false;
    std::replace(t.begin(), t.end(), decimal, '.');
  }
  std::string_view u(t);
  if (!u.empty() && u.front() == '+') u.remove_prefix(1);
  if (u.empty() || !(std::isdigit(static_cast<unsigned char>(u.front())) || u.front() == '-' || u.front() == '.'))
    return false;
  const auto r = std::from_chars(u.data(), u.data() + u.size(), v);
  return r.ec == std::errc() && r.ptr == u.data() + u.size() && std::isfinite(v);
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
  std::string text;
  while (!reader.Eof()) {
    text += reader.ReadLine();
    text += '\n';
  }
  std::vector<TCsvRow> rows = ParseCsv(file, std::move(text), p.Delimiter);
  // Rows of one empty field are blank lines (a trailing one is common).
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const TCsvRow& r) { return r.Fields.size() == 1 && Trim(r.Fields[0]).empty(); }),
             rows.end());
  if (rows.empty()) CsvError(file, 1, 1, "el archivo est\xE1 vac\xEDo");
  const TCsvRow& header = rows[0];
  const size_t ncols = header.Fields.size();
  if (ncols < 2)
    CsvError(file, header.Line, 1,
             std::string("la cabecera necesita una columna de fechas y al menos una serie") +
                 (p.Delimiter != ';' && header.Fields[0].find(';') != std::string::npos
                      ? " (los campos parecen separados por \";\": use --delimiter ';' y, si hace falta, --decimal ',')"
                      : ""));
  if (rows.size() < 3) CsvError(file, rows.back().Line, 1, "se necesitan al menos dos filas de datos para deducir el paso");
  const int32_t ns = static_cast<int32_t>(ncols - 1);

  std::vector<TCsvDate> dates(rows.size());
  for (size_t r = 1; r < rows.size(); ++r) {
    const TCsvRow& row = rows[r];
    if (row.Fields.size() != ncols)
      CsvError(file, row.Line, static_cast<int64_t>(std::min(row.Fields.size(), ncols) + 1),
               "la fila tiene " + std::to_string(row.Fields.size()) + " campos y la cabecera " + std::to_string(ncols));
    const std::string_view d = Trim(row.Fields[0]);
    if (!ParseIsoDate(d, dates[r]))
      CsvError(file, row.Line, 1, "fecha no reconocida \"" + std::string(d) + "\" (se espera AAAA, AAAA-MM, AAAA-MM-DD, AAAA-MM-DD HH:MM o AAAA-MM-DD HH:MM:SS, con T o un espacio antes de la hora y, tras ella, Z o un desfase como +01:00 si se quiere)");
    if (r > 1 && dates[r].Seconds() <= dates[r - 1].Seconds())
      CsvError(file, row.Line, 1, "la fecha " + std::string(d) + " no es posterior a la de la fila anterior");
  }

  // The step: whole calendar months when every date falls on the same day
  // of the month (or on the last day of each month) at the same time;
  // otherwise a fixed number of seconds.
  bool calendar = true, monthEnd = true, sameDay = true;
  for (size_t r = 1; r < rows.size(); ++r) {
    const TFechaSerie& a = dates[r].D;
    const TFechaSerie& b = dates[1].D;
    if (a[3] != b[3] || a[4] != b[4] || a[5] != b[5] || dates[r].OffsetMinutes != dates[1].OffsetMinutes) calendar = false;
    if (a[2] != b[2]) sameDay = false;
    if (a[2] != DaysInMonth(a[0], a[1])) monthEnd = false;
  }
  calendar = calendar && (sameDay || monthEnd);
  std::vector<int64_t> pos(rows.size());  // step index of each row, from 0
  int32_t months = 0;
  int64_t stepSeconds = 0;
  if (calendar) {
    auto monthIndex = [](const TFechaSerie& d) { return static_cast<int64_t>(d[0]) * 12 + d[1] - 1; };
    int64_t step = INT64_MAX;
    for (size_t r = 2; r < rows.size(); ++r) step = std::min(step, monthIndex(dates[r].D) - monthIndex(dates[r - 1].D));
    for (size_t r = 2; r < rows.size() && step > 0; ++r)
      if ((monthIndex(dates[r].D) - monthIndex(dates[r - 1].D)) % step != 0) step = 0;
    if (step == 1 || step == 3 || step == 12) {
      months = static_cast<int32_t>(step);
      for (size_t r = 1; r < rows.size(); ++r) pos[r] = (monthIndex(dates[r].D) - monthIndex(dates[1].D)) / step;
    }
  }
  if (months == 0) {
    stepSeconds = INT64_MAX;
    for (size_t r = 2; r < rows.size(); ++r) stepSeconds = std::min(stepSeconds, dates[r].Seconds() - dates[r - 1].Seconds());
    for (size_t r = 2; r < rows.size(); ++r) {
      const int64_t d = dates[r].Seconds() - dates[r - 1].Seconds();
      if (d % stepSeconds != 0)
        CsvError(file, rows[r].Line, 1,
                 "espaciado irregular: " + HoursText(d) + " horas desde la fila anterior, que no es m\xFAltiplo del paso de " +
                     HoursText(stepSeconds) + " horas");
    }
    for (size_t r = 1; r < rows.size(); ++r) pos[r] = (dates[r].Seconds() - dates[1].Seconds()) / stepSeconds;
  }
  const int64_t npoints = pos.back() + 1;
  if (npoints * ns > kMaxValues)
    CsvError(file, rows.back().Line, 1,
             "las fechas abarcan " + std::to_string(npoints) + " pasos, demasiados para " + std::to_string(ns) +
                 (ns == 1 ? " serie" : " series"));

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
      CsvError(file, rows[2].Line, 1,
               "no puedo deducir los puntos por ciclo de un paso de " + HoursText(stepSeconds) +
                   " horas: ind\xEDquelos con --points-per-cycle");
  }
  if (p.PointsPerCycle > 0) s.PointsPerCycle = p.PointsPerCycle;
  for (size_t j = 1; j < ncols; ++j) s.Names.push_back(SeriesName(header.Fields[j], j));
  s.SeriesTypes.assign(static_cast<size_t>(ns), TIPO_SERIE::SALIDA);
  s.Series.assign(static_cast<size_t>(ns), TVectR(s.NPoints));
  for (auto& v : s.Series)
    for (int32_t k = 1; k <= s.NPoints; ++k) v[k] = kDefaultGapThreshold;

  int64_t emptyCells = 0, lowValues = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    const int32_t k = static_cast<int32_t>(pos[r] + 1);
    for (size_t j = 1; j < ncols; ++j) {
      const std::string_view cell = Trim(rows[r].Fields[j]);
      double v;
      if (IsNaCell(cell)) {
        ++emptyCells;
        continue;
      }
      if (!ParseCell(cell, p.Decimal, v))
        CsvError(file, rows[r].Line, static_cast<int64_t>(j) + 1, "valor no num\xE9rico \"" + std::string(cell) + "\"");
      if (v <= kDefaultGapThreshold) ++lowValues;
      s.Series[j - 1][k] = v;
    }
  }
  const int64_t missingRows = npoints - static_cast<int64_t>(rows.size() - 1);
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
  s.WriteToFile(place, out, ctx.Pool());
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
