// utextfile: whole-file text reading by lines and buffered text writing.
//
// TTextReader holds the whole file in memory and hands out lines (a line
// ends at CR LF, LF or CR; the last line may lack an end) and, for data
// rows, whitespace-separated numbers that may run across line ends.
// TTextWriter collects output in a buffer and writes it in large blocks;
// every line it ends gets CR LF. With `atomic` it writes to a temporary
// file in the same directory and renames it over the target only on
// Close(), so a failure never leaves a half-written file under the name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tamboril {

class TTextReader {
 public:
  /// Reads the whole file; returns false (errno set) when it cannot be read.
  bool Open(const std::string& fileName);
  /// Reads from a text already in memory (tests, fuzzing).
  void OpenText(std::string text);
  /// True when every line has been handed out.
  bool Eof() const { return pos_ >= text_.size(); }
  /// The next line without its end; "" past the end of the file.
  std::string ReadLine();
  /// Lines handed out so far (the number of the last line read, 1-based).
  int64_t LineNumber() const { return line_; }
  /// ReadLine until a line trimmed of codes 0..32 is non-empty or the file
  /// ends; returns that trimmed line ("" at the end).
  std::string ReadNonEmptyLine();
  /// Whitespace-separated number reading (blanks, TABs and line ends are
  /// skipped). Returns false when the next token is not a number in the
  /// plain syntax (optional sign, digits, optional "." fraction, optional
  /// exponent) or the file has ended. The line number follows the reads.
  bool ReadInt(int64_t& value);
  bool ReadDouble(double& value);
  /// Skips the rest of the current line (after a data row).
  void SkipRestOfLine();
  /// True when the rest of the current line holds more than blanks (text
  /// that SkipRestOfLine would drop). Reads nothing.
  bool RestOfLineHasText() const;
  /// The line number at which the next token starts (after skipping blanks).
  int64_t PeekTokenLine();
  size_t Size() const { return text_.size(); }

 private:
  void SkipBlanks();
  bool AtLineStart() const;
  std::string text_;
  size_t pos_ = 0;
  int64_t line_ = 0;   // lines entered so far
  bool in_line_ = false;
};

class TTextWriter {
 public:
  /// Creates or replaces `fileName`; throws EInOutError if it cannot.
  explicit TTextWriter(const std::string& fileName, bool atomic = false);
  /// Flushes what is buffered (non-atomic) or discards the temporary file
  /// (atomic without Commit). Errors here are not reported: call Close().
  ~TTextWriter();
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;

  /// The buffer to append to directly (hot paths).
  std::string& Buffer() { return buf_; }
  TTextWriter& Put(std::string_view s) { buf_.append(s); MaybeFlush(); return *this; }
  TTextWriter& Put(char c) { buf_ += c; return *this; }
  TTextWriter& Tab() { buf_ += '\t'; return *this; }
  /// Default real format.
  TTextWriter& Real(double x);
  TTextWriter& Fixed(double x, int width, int decimals);
  TTextWriter& Int(int64_t x, int width = 0);
  /// Ends the line with CR LF.
  TTextWriter& EndLine() { buf_ += "\r\n"; MaybeFlush(); return *this; }
  TTextWriter& Line(std::string_view s) { buf_.append(s); return EndLine(); }
  /// Writes out what is buffered; throws EInOutError on failure.
  void Flush();
  /// Flushes, closes, and for an atomic writer renames onto the target.
  void Close();
  const std::string& FileName() const { return name_; }

 private:
  void MaybeFlush() { if (buf_.size() >= (1u << 20)) Flush(); }
  std::string name_;
  std::string temp_;
  std::string buf_;
  std::FILE* f_ = nullptr;
  bool atomic_ = false;
};

/// True when `name` names an existing regular file (not a directory).
bool FileExists(const std::string& name);
/// Modification time in nanoseconds since the epoch; false if missing.
bool FileModTime(const std::string& name, int64_t& nanoseconds);
/// The file's own name without its directory part.
std::string BaseName(const std::string& path);

}  // namespace tamboril
