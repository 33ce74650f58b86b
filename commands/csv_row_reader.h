// csv_row_reader: the rows and fields of a CSV text (RFC 4180) read in
// place, without a copy of any field.
//
// A field is quoted when its first character after blanks is '"'; inside,
// '""' stands for one quote and delimiters and line ends are text. Blanks
// (' ', and TAB unless it is the delimiter) around a field are not part of
// it. A quote inside an unquoted field, or text after a closing quote, is
// "comillas mal formadas"; the text ending inside quotes is "comillas sin
// cerrar al final del archivo". Rows end at CR LF, LF or CR; an empty line
// is a row of one empty field. Lines are counted as line ends passed, so
// that a reader started at any row start can have its lines placed later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamboril {

struct TCsvCell {
  std::string_view Raw;  // between the quotes of a quoted field, blanks around an unquoted one removed
  bool Escaped = false;  // Raw holds a doubled quote or a line end, and is not the field's text as it is
};

/// The text of the field: doubled quotes made single, every line end as LF.
std::string CellText(const TCsvCell& c);

struct TCsvSyntaxError {
  int64_t LineEnds = 0;  // line ends before the faulty character (or before the end)
  int64_t Column = 0;    // the field, from 1
  const char* Reason = "";
  bool AtEnd = false;    // the text ended inside quotes
};

class TCsvRowReader {
 public:
  TCsvRowReader(const char* begin, const char* end, char delimiter)
      : p_(begin), e_(end), delim_(delimiter) {}
  /// Reads the next row's fields into `cells`; false at the end of the text
  /// or on a syntax error (then Failed()).
  bool Next(std::vector<TCsvCell>& cells);
  /// Line ends before the end of the last row's first field.
  int64_t RowLineEnds() const { return rowLineEnds_; }
  /// Line ends passed so far.
  int64_t LineEnds() const { return lineEnds_; }
  /// Where reading stopped: the start of the next row after a row.
  const char* Position() const { return p_; }
  bool Failed() const { return failed_; }
  const TCsvSyntaxError& Error() const { return error_; }

 private:
  bool IsBlank(char c) const { return (c == ' ' || c == '\t') && c != delim_; }
  bool Fail(int64_t column, const char* reason, bool atEnd = false);

  const char* p_;
  const char* e_;
  char delim_;
  int64_t lineEnds_ = 0;
  int64_t rowLineEnds_ = 0;
  bool failed_ = false;
  TCsvSyntaxError error_;
};

/// The position just after the first LF at or after `from` (and before
/// `to`) that lies outside quotes, given whether `from` lies inside them;
/// nullptr when there is none. In a text without syntax errors up to that
/// point, the quotes before a position tell whether it is inside a field.
const char* NextRowStart(const char* from, const char* to, bool insideQuotes);

}  // namespace tamboril
