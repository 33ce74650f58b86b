// Fuzz target of the CSV row reader (TCsvRowReader) and of the cuts at which
// import-csv parses a table in pieces. For every input, read serially: the
// rows, where each ends, and where an error stopped the reading. A cut that
// NextRowStart finds from any point before that error, given the parity of
// the quotes before the point, must be the start of a row (or the end), and
// reading from it must give the rows that follow it and the same error (its
// line counted from the cut). Anything else aborts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/csv_row_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace tamboril;

struct TRead {
  std::vector<std::vector<std::string>> rows;
  std::vector<const char*> ends;          // where each row ends (the next one starts)
  std::vector<int64_t> lineEnds;          // line ends passed at each row's end
  bool failed = false;
  const char* stop = nullptr;             // where reading stopped
  TCsvSyntaxError error;
};

TRead ReadAll(const char* b, const char* e, char delimiter) {
  TRead r;
  TCsvRowReader reader(b, e, delimiter);
  std::vector<TCsvCell> cells;
  while (reader.Next(cells)) {
    std::vector<std::string> row;
    for (const TCsvCell& c : cells) {
      TAMBORIL_FUZZ_CHECK(c.Raw.data() >= b && c.Raw.data() + c.Raw.size() <= e);
      row.push_back(CellText(c));
    }
    r.rows.push_back(std::move(row));
    r.ends.push_back(reader.Position());
    r.lineEnds.push_back(reader.LineEnds());
  }
  r.failed = reader.Failed();
  r.stop = reader.Position();
  r.error = reader.Error();
  return r;
}

void CheckCut(const char* b, const char* e, char delimiter, const TRead& whole, size_t at) {
  const char* from = b + at;
  if (whole.failed && from >= whole.stop) return;
  const bool inside = std::count(b, from, '"') % 2 != 0;
  const char* cut = NextRowStart(from, e, inside);
  if (cut == nullptr) return;
  // The rows before the cut, and the line ends they passed.
  const auto it = std::find(whole.ends.begin(), whole.ends.end(), cut);
  if (it == whole.ends.end()) {
    // Only a row start, or past the point where the reading failed.
    TAMBORIL_FUZZ_CHECK(whole.failed && cut > whole.stop);
    return;
  }
  const size_t first = static_cast<size_t>(it - whole.ends.begin()) + 1;
  const int64_t before = whole.lineEnds[first - 1];
  const TRead rest = ReadAll(cut, e, delimiter);
  TAMBORIL_FUZZ_CHECK(rest.rows.size() == whole.rows.size() - first);
  for (size_t k = 0; k < rest.rows.size(); ++k) TAMBORIL_FUZZ_CHECK(rest.rows[k] == whole.rows[first + k]);
  TAMBORIL_FUZZ_CHECK(rest.failed == whole.failed);
  if (whole.failed) {
    TAMBORIL_FUZZ_CHECK(rest.stop == whole.stop);
    TAMBORIL_FUZZ_CHECK(rest.error.LineEnds + before == whole.error.LineEnds);
    TAMBORIL_FUZZ_CHECK(rest.error.Column == whole.error.Column && rest.error.AtEnd == whole.error.AtEnd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the delimiter.
  static const char kDelimiters[] = {',', ';', '\t', ' ', '|'};
  const char delimiter = kDelimiters[data[0] % sizeof kDelimiters];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const char* b = text.data();
  const char* e = b + text.size();
  const TRead whole = ReadAll(b, e, delimiter);
  for (size_t at : {size_t(0), text.size() / 3, text.size() / 2, 2 * text.size() / 3}) CheckCut(b, e, delimiter, whole, at);
  return 0;
}
