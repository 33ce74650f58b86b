#include "text/text_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "core/errors.h"
#include "text/command_files.h"
#include "text/deferred_commits.h"
#include "text/file_commit.h"
#include "text/number_format.h"
#include "text/temporary_files.h"

namespace tamboril {

namespace {

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TTextWriter::TTextWriter(const std::string& fileName, TCommandFiles* files)
    : TTextWriter(fileName, fileName, RealDisk(), files) {}

TTextWriter::TTextWriter(const TOutputPlace& place, std::string_view name)
    : TTextWriter(place.PathOf(name), std::string(name), place.Disk(), place.Files()) {}

TTextWriter::TTextWriter(const TOutputPlace& place, std::string_view name, std::string shown)
    : TTextWriter(place.PathOf(name), std::move(shown), place.Disk(), place.Files()) {}

TTextWriter::TTextWriter(const std::string& fileName, std::string shown, TDiskInterface& disk, TCommandFiles* files)
    : name_(fileName), shown_(std::move(shown)), disk_(&disk), files_(files) {
  if (files_) files_->CheckNotAnInput(fileName, shown_);
  mode_t mode = NewFileMode();
  struct stat st;
  if (::stat(fileName.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      RaiseInOutError(shown_);
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe (/dev/null, /dev/stdout) has no contents to
      // protect and cannot be replaced: it is written directly.
      fd_ = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) RaiseInOutError(shown_);
      buf_.reserve(1 << 16);
      return;
    }
    // A file that may not be written is refused, as opening it would be.
    if (::access(fileName.c_str(), W_OK) != 0) RaiseInOutError(shown_);
    mode = st.st_mode & 07777;
  }
  std::string dir = DirectoryOf(fileName);
  if (dir.empty() || dir[0] != '/') {
    const std::string cwd = CurrentDirectory();
    if (!cwd.empty()) dir = cwd + "/" + dir;
  }
  if (files_) files_->EnterFolder(dir);
  // A file of a scope whose background thread has failed is not started.
  TDeferredCommits* const deferred = TDeferredCommits::OfThisThread();
  if (deferred) deferred->ThrowIfFailed();
  fd_ = CreateTemporaryFile(dir, fileName, temp_, slot_);
  if (fd_ < 0) {
    temp_.clear();
    RaiseInOutError(shown_);
  }
  deferred_ = deferred;
  if (::fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    errno = err;
    RaiseInOutError(shown_);
  }
  buf_.reserve(1 << 16);
}

void TTextWriter::Discard() {
  if (deferred_ && fd_ >= 0) {
    // Writes of this file may still be waiting: the background thread
    // closes and removes it after them.
    TDeferredCommits::TJob job;
    job.kind = TDeferredCommits::TJob::kDiscard;
    job.disk = disk_;
    job.fd = fd_;
    job.temp = std::move(temp_);
    job.slot = slot_;
    fd_ = -1;
    temp_.clear();
    slot_ = -1;
    deferred_->Add(std::move(job));
    return;
  }
  if (fd_ >= 0) disk_->Close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    RemoveTemporaryFile(temp_, slot_);
    slot_ = -1;
  }
}

TTextWriter::~TTextWriter() {
  if (fd_ < 0) return;
  if (temp_.empty()) {
    // Written directly: what is buffered still goes out.
    const int err = errno;
    try {
      Flush();
    } catch (const Exception&) {
    }
    if (fd_ >= 0) disk_->Close(fd_);
    errno = err;
    return;
  }
  const int err = errno;
  Discard();
  errno = err;
}

TTextWriter& TTextWriter::Real(double x) {
  AppendReal(buf_, x);
  return *this;
}
TTextWriter& TTextWriter::Fixed(double x, int width, int decimals) {
  AppendFixed(buf_, x, width, decimals);
  return *this;
}
TTextWriter& TTextWriter::Int(int64_t x, int width) {
  AppendInt(buf_, x, width);
  return *this;
}

void TTextWriter::Fail(int err) {
  errno = err;
  RaiseInOutError(shown_);
}

void TTextWriter::WriteOut(std::string_view bytes) {
  const int err = WriteAll(*disk_, fd_, bytes);
  if (err != 0) {
    buf_.clear();
    Discard();
    Fail(err);
  }
}

void TTextWriter::Hand(std::string&& bytes) {
  TDeferredCommits::TJob job;
  job.kind = TDeferredCommits::TJob::kWrite;
  job.disk = disk_;
  job.fd = fd_;
  job.bytes = std::move(bytes);
  job.shown = shown_;
  deferred_->Add(std::move(job));
}

void TTextWriter::Flush() {
  if (fd_ < 0 || buf_.empty()) return;
  if (deferred_) {
    // The buffer goes to the background thread; a new one of the same
    // room takes its place, so appending does not grow it again.
    std::string bytes;
    bytes.swap(buf_);
    buf_.reserve(bytes.capacity());
    Hand(std::move(bytes));
    return;
  }
  WriteOut(buf_);
  buf_.clear();
}

void TTextWriter::Write(std::string_view bytes) {
  Flush();
  if (fd_ < 0) RaiseInOutError(name_);
  if (deferred_) {
    Hand(std::string(bytes));
    return;
  }
  WriteOut(bytes);
}

void TTextWriter::Write(std::string&& bytes) {
  if (!deferred_) {
    Write(std::string_view(bytes));
    return;
  }
  Flush();
  if (fd_ < 0) RaiseInOutError(name_);
  Hand(std::move(bytes));
}

void TTextWriter::Close() {
  if (fd_ < 0) return;
  if (temp_.empty()) {
    Flush();
    const int rc = disk_->Close(fd_);
    fd_ = -1;
    if (rc != 0) RaiseInOutError(shown_);
    return;
  }
  if (deferred_) {
    Flush();
    TDeferredCommits::TJob job;
    job.kind = TDeferredCommits::TJob::kCommit;
    job.disk = disk_;
    job.fd = fd_;
    job.temp = std::move(temp_);
    job.name = name_;
    job.shown = shown_;
    job.slot = slot_;
    job.recorded = recorded_ ? files_ : nullptr;
    fd_ = -1;
    temp_.clear();
    slot_ = -1;
    deferred_->Add(std::move(job));
    return;
  }
  // What is buffered, the sync, the close, the rename and the directory's
  // sync, in that order; the descriptor and the temporary file are gone
  // after it whatever happens.
  std::string rest;
  rest.swap(buf_);
  const int fd = fd_;
  const int slot = slot_;
  std::string temp;
  temp.swap(temp_);
  fd_ = -1;
  slot_ = -1;
  bool renamed = false;
  const int err = CommitTemporaryFile(*disk_, fd, rest, temp, slot, name_, true, renamed);
  if (err != 0) Fail(err);
  if (recorded_ && files_) files_->RecordWritten(name_);
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes, bool recorded, TCommandFiles* files) {
  TTextWriter w(fileName, files);
  if (!recorded) w.NotRecorded();
  w.Put(bytes);
  w.Close();
}

void WriteWholeFile(const TOutputPlace& place, std::string_view name, std::string_view bytes, bool recorded) {
  TTextWriter w(place, name);
  if (!recorded) w.NotRecorded();
  w.Put(bytes);
  w.Close();
}

}  // namespace tamboril
