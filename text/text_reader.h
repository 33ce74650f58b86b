// text_reader: streamed text reading by lines and numbers, and what the
// program asks of a file it reads (its identity, existence, time, name).
//
// TTextReader reads a file as a stream through a bounded buffer and hands
// out lines (a line ends at CR LF, LF or CR; the last line may lack an end)
// and, for data rows, whitespace-separated numbers that may run across line
// ends. Memory stays within a fixed bound whatever the file holds: a line
// longer than kMaxLineBytes and a NUL byte in a line are errors of that
// line ("Error leyendo línea: N"), and character and block devices are
// refused. FIFOs and pipes are read as any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamboril {

class TCommandFiles;

/// What tells one file's contents from another's without reading them:
/// device, inode, size and modification time to the nanosecond.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModTimeNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};
/// The identity of the file `name` names (links followed); false if missing.
bool FileIdentityOf(const std::string& name, TFileIdentity& id);

/// True when the plain-syntax number [p, e) is below the double range: the
/// decimal exponent of its first significant digit is very negative (such
/// a number reads as 0).
bool IsUnderflow(const char* p, const char* e);

class TTextReader {
 public:
  /// Longest line accepted (bytes, without its end).
  static constexpr size_t kMaxLineBytes = size_t(64) << 20;

  TTextReader() = default;
  ~TTextReader();
  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;

  /// Opens the file for reading; returns false (errno set) when it cannot
  /// be read, ENODEV for a character or block device, EISDIR for a
  /// directory. The file becomes an input of the running command.
  bool Open(const std::string& fileName, TCommandFiles* files = nullptr);
  /// Reads from a text already in memory (tests, fuzzing).
  void OpenText(std::string text);
  /// True when every line has been handed out.
  bool Eof() const;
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
  /// that SkipRestOfLine would drop). Consumes nothing.
  bool RestOfLineHasText() const;
  /// The line number at which the next token starts (after skipping blanks).
  int64_t PeekTokenLine();
  /// Copies up to `n` bytes from the current position into `dst` and moves
  /// past them; returns how many (fewer only at the end of the input). The
  /// caller takes over the counting of lines from here: LineNumber() stays.
  size_t ReadRaw(char* dst, size_t n);
  /// The size of the input when it is known before reading (a regular file
  /// or a text in memory), else the bytes read so far.
  size_t Size() const;
  /// True when Size() is the whole input's size.
  bool SizeKnown() const { return sizeKnown_; }
  /// The identity of the opened file as it was when opened (a text in
  /// memory or a pipe has none: false).
  bool Identity(TFileIdentity& id) const {
    id = identity_;
    return hasIdentity_;
  }

 private:
  // Makes at least `n` bytes available from pos_ unless the input ends
  // first; returns the bytes available.
  size_t Ensure(size_t n) const;
  bool Fill() const;
  void SkipBlanks();
  // The end (index into buf_) of the token starting at pos_.
  size_t TokenEnd();
  // The plain number that the token at the position (after blanks) is: its
  // first character p and length len; false when the token is not one.
  bool PlainNumberToken(bool integer, const char*& p, size_t& len);
  [[noreturn]] void LineError(int64_t line) const;
  void CheckLineLength(size_t lineEnd) const;
  void Reset();

  mutable std::string buf_;
  mutable size_t pos_ = 0;
  mutable uint64_t base_ = 0;      // offset in the input of buf_[0]
  mutable bool ended_ = true;      // nothing more to read from fd_
  uint64_t lineStart_ = 0;         // offset of the start of the current line
  int fd_ = -1;
  std::string name_;
  bool sizeKnown_ = true;
  size_t knownSize_ = 0;
  bool hasIdentity_ = false;
  TFileIdentity identity_;
  int64_t line_ = 0;   // lines entered so far
  bool in_line_ = false;
};

/// True when `name` names an existing regular file (not a directory).
bool FileExists(const std::string& name);
/// Modification time in nanoseconds since the epoch; false if missing.
bool FileModTime(const std::string& name, int64_t& nanoseconds);
/// The file's own name without its directory part.
std::string BaseName(const std::string& path);

}  // namespace tamboril
