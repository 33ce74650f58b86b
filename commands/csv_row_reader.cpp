/*
 * Walks one pointer through a text held elsewhere and hands out each field as a view into it, so
 * that text must outlive the cells. Next marks a field Escaped when its view differs from its real
 * text, and CellText then builds that text. The first syntax error is final: Fail stores it and
 * later Next calls return false.
 */
#include "commands/csv_row_reader.h"

namespace tamboril {

std::string CellText(const TCsvCell& c) {
  if (!c.Escaped) return std::string(c.Raw);
  std::string t;
  t.reserve(c.Raw.size());
  for (size_t i = 0; i < c.Raw.size(); ++i) {
    const char ch = c.Raw[i];
    if (ch == '"') {
      t += '"';
      ++i;  // the second of the pair
    } else if (ch == '\r') {
      t += '\n';
      if (i + 1 < c.Raw.size() && c.Raw[i + 1] == '\n') ++i;
    } else {
      t += ch;
    }
  }
  return t;
}

bool TCsvRowReader::Fail(int64_t column, const char* reason, bool atEnd) {
  failed_ = true;
  error_ = {lineEnds_, column, reason, atEnd};
  return false;
}

bool TCsvRowReader::Next(std::vector<TCsvCell>& cells) {
  cells.clear();
  if (failed_ || p_ == e_) return false;
  for (;;) {
    while (p_ != e_ && IsBlank(*p_)) ++p_;
    TCsvCell c;
    const int64_t column = static_cast<int64_t>(cells.size()) + 1;
    if (p_ != e_ && *p_ == '"') {
      const char* s = ++p_;
      for (;;) {
        if (p_ == e_) return Fail(column, "comillas sin cerrar al final del archivo", true);
        const char ch = *p_;
        if (ch == '"') {
          if (p_ + 1 != e_ && p_[1] == '"') {
            c.Escaped = true;
            p_ += 2;
            continue;
          }
          break;
        }
        if (ch == '\n' || ch == '\r') {
          c.Escaped = true;
          // CR LF counts once, at its LF; a CR counts here only when no LF follows.
          if (ch == '\n' || p_ + 1 == e_ || p_[1] != '\n') ++lineEnds_;
        }
        ++p_;
      }
      c.Raw = std::string_view(s, static_cast<size_t>(p_ - s));
      ++p_;
      while (p_ != e_ && IsBlank(*p_)) ++p_;
      if (p_ != e_ && *p_ != delim_ && *p_ != '\n' && *p_ != '\r') return Fail(column, "comillas mal formadas");
    } else {
      const char* s = p_;
      while (p_ != e_) {
        const char ch = *p_;
        if (ch == delim_ || ch == '\n' || ch == '\r') break;
        if (ch == '"') return Fail(column, "comillas mal formadas");
        ++p_;
      }
      const char* t = p_;
      while (t != s && IsBlank(t[-1])) --t;
      c.Raw = std::string_view(s, static_cast<size_t>(t - s));
    }
    // Taken after the first field, so a quoted one spanning two lines places the row on the line
    // where it ends.
    if (cells.empty()) rowLineEnds_ = lineEnds_;
    cells.push_back(c);
    // Tested only after storing a field, so "a," at the end of the text still gives two cells, the
    // second empty.
    if (p_ == e_) return true;
    if (*p_ == delim_) {
      ++p_;
      continue;
    }
    if (*p_ == '\r' && p_ + 1 != e_ && p_[1] == '\n') ++p_;
    ++p_;
    ++lineEnds_;
    return true;
  }
}

// A doubled quote flips the state twice and so leaves it unchanged. A lone CR is not a row start
// here, though Next ends a row at one.
const char* NextRowStart(const char* from, const char* to, bool insideQuotes) {
  for (const char* p = from; p != to; ++p) {
    if (*p == '"')
      insideQuotes = !insideQuotes;
    else if (*p == '\n' && !insideQuotes)
      return p + 1;
  }
  return nullptr;
}

}  // namespace tamboril
