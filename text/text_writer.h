// text_writer: the one writer of every output file.
//
// TTextWriter writes every output of the program the same way: into a
// temporary file created exclusively in the target's directory with the
// target's permissions, flushed to the disk, and renamed over the target
// only by Close(), after which the directory is synced so that the new
// name survives a crash. A failure at any point removes the temporary file
// and leaves an earlier file under the name as it was; a link planted at
// the temporary or final name is never written through. An output that is
// the same file as an input of the running command is refused before
// anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/disk.h"
#include "text/output_place.h"

namespace tamboril {

class TCommandFiles;

class TDeferredCommits;

class TTextWriter {
 public:
  /// Prepares to create or replace `fileName` through a temporary file, on
  /// the real disk; throws EInOutError if it cannot, or Exception when the
  /// target is an input recorded in `files` (when given), where it is
  /// recorded when complete.
  explicit TTextWriter(const std::string& fileName, TCommandFiles* files = nullptr);
  /// The same for the file `name` of the output place `place`, through the
  /// place's disk and recorded among the place's files; failures name the
  /// file as `name`.
  TTextWriter(const TOutputPlace& place, std::string_view name);
  /// The same, failures naming the file as `shown`.
  TTextWriter(const TOutputPlace& place, std::string_view name, std::string shown);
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
  /// Flushes, syncs, closes and renames the temporary file onto the target,
  /// then syncs the target's directory (under TDeferredCommits, the
  /// background thread does these).
  void Close();
  /// Keeps this output out of the list of files the command wrote (a cache
  /// the user never asked for).
  void NotRecorded() { recorded_ = false; }
  const std::string& FileName() const { return name_; }

 private:
  TTextWriter(const std::string& path, std::string shown, TDiskInterface& disk, TCommandFiles* files);
  void MaybeFlush() { if (buf_.size() >= (1u << 20)) Flush(); }
  void WriteOut(std::string_view bytes);
  [[noreturn]] void Fail(int err);
  void Discard();
  void Hand(std::string&& bytes);
  std::string name_;
  std::string shown_;  // the name failures give
  std::string temp_;   // "" when writing straight to a device or pipe
  std::string buf_;
  TDiskInterface* disk_;
  int fd_ = -1;
  int slot_ = -1;      // in the table of temporary files
  bool recorded_ = true;
  TCommandFiles* files_ = nullptr;  // where the file is recorded when complete
  // The scope whose background thread writes and commits this file, when
  // the writer was made on that scope's thread (it must not outlive it).
  TDeferredCommits* deferred_ = nullptr;
};

/// Writes `bytes` to `fileName` as TTextWriter does (temporary file, then
/// rename), for outputs produced whole in memory (images, caches); checked
/// against and, when `recorded`, recorded in `files` when given.
void WriteWholeFile(const std::string& fileName, std::string_view bytes, bool recorded = true,
                    TCommandFiles* files = nullptr);
/// The same for the file `name` of the output place `place`.
void WriteWholeFile(const TOutputPlace& place, std::string_view name, std::string_view bytes, bool recorded = true);

}  // namespace tamboril
