// text_file: streamed text reading by lines and the one writer of every
// output file.
//
// TTextReader reads a file as a stream through a bounded buffer and hands
// out lines (a line ends at CR LF, LF or CR; the last line may lack an end)
// and, for data rows, whitespace-separated numbers that may run across line
// ends. Memory stays within a fixed bound whatever the file holds: a line
// longer than kMaxLineBytes and a NUL byte in a line are errors of that
// line ("Error leyendo línea: N"), and character and block devices are
// refused. FIFOs and pipes are read as any file.
//
// TTextWriter writes every output of the program the same way: into a
// temporary file created exclusively in the target's directory with the
// target's permissions, flushed to the disk, and renamed over the target
// only by Close(). A failure at any point removes the temporary file and
// leaves an earlier file under the name as it was; a link planted at the
// temporary or final name is never written through. An output that is the
// same file as an input of the running command is refused before anything
// is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/output_place.h"

namespace tamboril {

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
  /// directory. The file becomes an input recorded in `files` (when given).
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

class TDeferredCommits;
class TCommandFiles;

class TTextWriter {
 public:
  /// Prepares to create or replace `fileName` through a temporary file;
  /// throws EInOutError if it cannot, or Exception when the target is an
  /// input recorded in `files` (when given), where it is recorded when
  /// complete.
  explicit TTextWriter(const std::string& fileName, TCommandFiles* files = nullptr);
  /// The same for the file `name` of the output place `place` (recorded
  /// among the place's files); failures name the file as `name`.
  TTextWriter(const TOutputPlace& place, std::string_view name);
  /// Without Close() the temporary file is removed and the target stays as
  /// it was. Errors here are not reported: call Close().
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
  /// Writes out what is buffered, then `bytes` in one write (a block
  /// formatted elsewhere).
  void Write(std::string_view bytes);
  /// The same, taking the block: under TDeferredCommits it is written by
  /// the background thread without a copy.
  void Write(std::string&& bytes);
  /// Flushes, syncs, closes and renames the temporary file onto the target.
  void Close();
  /// Keeps this output out of the list of files the command wrote (a cache
  /// the user never asked for).
  void NotRecorded() { recorded_ = false; }
  const std::string& FileName() const { return name_; }

 private:
  TTextWriter(const std::string& path, std::string shown, TCommandFiles* files);
  void MaybeFlush() { if (buf_.size() >= (1u << 20)) Flush(); }
  void WriteOut(const char* p, size_t n);
  void Discard();
  void Hand(std::string&& bytes);
  std::string name_;
  std::string shown_;  // the name failures give
  std::string temp_;   // "" when writing straight to a device or pipe
  std::string buf_;
  int fd_ = -1;
  int slot_ = -1;      // in the table of temporary files
  bool recorded_ = true;
  TCommandFiles* files_ = nullptr;  // where the file is recorded when complete
  // The scope whose background thread writes and commits this file, when
  // the writer was made on that scope's thread (it must not outlive it).
  TDeferredCommits* deferred_ = nullptr;
};

/// While it lives, the writers made on its own thread leave their writes
/// and their last steps (sync to the disk, close, rename onto the target)
/// to one background thread, which does them in the order given while the
/// command goes on computing. What waits is bounded: beyond 32 MiB of
/// writes, or 16 closed files, the command waits for the thread. Finish()
/// waits for everything, records the files in that order and throws the
/// first failure; a failure also stops the command at its next write,
/// close or new file. The files after a failed one are not renamed (their
/// temporary files are removed), as when the command stops at the failure.
/// A scope made inside another first waits for what the outer one has
/// pending. Only for commands that do not read back what they wrote before
/// Finish().
class TDeferredCommits {
 public:
  TDeferredCommits();
  /// Waits as Finish() does; a failure is dropped (an error is on its way).
  ~TDeferredCommits();
  TDeferredCommits(const TDeferredCommits&) = delete;
  TDeferredCommits& operator=(const TDeferredCommits&) = delete;
  /// Waits for every commit handed over so far (see the class comment).
  void Finish();

 private:
  friend class TTextWriter;
  struct TJob;
  struct TState;
  void Add(TJob job);
  void Wait(bool rethrow);
  void ThrowIfFailed();
  std::unique_ptr<TState> state_;
  TDeferredCommits* outer_;
};

/// Writes `bytes` to `fileName` as TTextWriter does (temporary file, then
/// rename), for outputs produced whole in memory (images, caches); checked
/// against and, when `recorded`, recorded in `files` when given.
void WriteWholeFile(const std::string& fileName, std::string_view bytes, bool recorded = true,
                    TCommandFiles* files = nullptr);

/// The inputs that a running command reads and the outputs it completes
/// (its context holds one). An output that is the same file as a recorded
/// input is refused.
class TCommandFiles {
 public:
  /// Absolute names of the files written, in the order they were completed.
  const std::vector<std::string>& Written() const { return written_; }
  /// Records `name` (links followed) as an input.
  void RegisterInput(const std::string& name);
  /// Throws when `output` (links followed) is a recorded input; the message
  /// names it as `shown`.
  void CheckNotAnInput(const std::string& output, const std::string& shown) const;
  void CheckNotAnInput(const std::string& output) const { CheckNotAnInput(output, output); }
  /// Records a completed output (done by the writers).
  void RecordWritten(const std::string& name);
  /// Forgets every input and output (a new command starts).
  void Clear();

 private:
  struct TInput {
    std::string Name;
    uint64_t Device, Inode;
  };
  std::vector<TInput> inputs_;
  std::vector<std::string> written_;
};

/// Removes every temporary file this process has open for writing. Safe to
/// call from a signal handler.
void RemoveTemporaryFilesNow();
/// Removes, in `dir` ("" = the current directory), temporary files left by
/// runs of this program that ended without cleaning up: older than a day
/// and made by a process that no longer exists. Returns how many.
int RemoveStaleTemporaryFiles(const std::string& dir);
/// True when `name` (a file name without directory) has the form of this
/// program's temporary files.
bool IsTemporaryFileName(const std::string& name);

/// True when `name` names an existing regular file (not a directory).
bool FileExists(const std::string& name);
/// Modification time in nanoseconds since the epoch; false if missing.
bool FileModTime(const std::string& name, int64_t& nanoseconds);
/// The file's own name without its directory part.
std::string BaseName(const std::string& path);

}  // namespace tamboril
