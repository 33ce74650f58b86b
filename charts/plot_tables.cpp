/*
 * Reads a text file into rows of tab-separated fields and gives the chart readers the number and
 * blank tests they apply to those rows. ReadTable splits the lines and then runs RefuseNonFinite
 * over the result, so its callers receive a table already checked. Failures leave as exceptions,
 * those about content through NotPlottable. Fields are stored untrimmed; the number and blank
 * tests trim their own view of them.
 */
#include "charts/plot_tables.h"

#include <charconv>
#include <cmath>

#include "core/errors.h"
#include "text/number_format.h"
#include "text/text_reader.h"

namespace tamboril::plot_tables {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    f.emplace_back(line, start, tab == std::string::npos ? std::string::npos : tab - start);
    // The field is added before this test, so even an empty line gives one field and row[0]
    // exists.
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return f;
}

}  // namespace

TTable ReadTable(const std::string& fileName, size_t maxLines) {
  TTextReader r;
  if (!r.Open(fileName)) throw EInOutError("No puedo abrir el archivo: " + fileName);
  TTable t;
  t.Name = fileName;
  while (!r.Eof() && t.Rows.size() < maxLines) t.Rows.push_back(SplitTabs(r.ReadLine()));
  RefuseNonFinite(t, 0);
  return t;
}

[[noreturn]] void NotPlottable(const std::string& fileName, const std::string& reason) {
  throw Exception("Archivo no graficable: " + fileName + ": " + reason);
}

bool ParseNumber(std::string_view field, double& v) {
  field = TrimControlView(field);
  if (field.empty()) return false;
  // from_chars accepts a leading minus but not a plus, so the plus is dropped first.
  if (field.front() == '+') field.remove_prefix(1);
  const char* end = field.data() + field.size();
  const auto r = std::from_chars(field.data(), end, v);
  // The ptr test refuses trailing text: "12a" parses as 12 but stops before the end.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

void RefuseNonFinite(const TTable& t, size_t fromRow) {
  for (size_t i = fromRow; i < t.Rows.size(); ++i)
    for (const std::string& f : t.Rows[i]) {
      std::string_view field = TrimControlView(f);
      // The sign does not matter here, so "-inf" and "+inf" are both tested as "inf".
      if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
      double v;
      const char* end = field.data() + field.size();
      const auto r = std::from_chars(field.data(), end, v);
      if (!field.empty() && r.ec == std::errc() && r.ptr == end && !std::isfinite(v))
        NotPlottable(t.Name, "valor no finito \"" + std::string(TrimControlView(f)) + "\" en la l\xEDnea " + FormatInt(static_cast<int64_t>(i) + 1));
    }
}

bool IsBlankRow(const std::vector<std::string>& row) {
  for (const std::string& f : row)
    if (!TrimControlView(f).empty()) return false;
  return true;
}

std::string StripPrefix(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0 ? s.substr(prefix.size()) : s;
}

bool AllIntegers(const std::vector<std::string>& row, size_t count) {
  if (row.size() != count) return false;
  for (const std::string& f : row) {
    double v;
    if (!ParseNumber(f, v) || v != std::floor(v)) return false;
  }
  return true;
}


}  // namespace tamboril::plot_tables
