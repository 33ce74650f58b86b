#include "text/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "text/tokens.h"
#include "text/number_format.h"

namespace tamboril {

namespace {

constexpr size_t kChunk = size_t(1) << 20;  // bytes read at a time

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

std::string Absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  const std::string cwd = CurrentDirectory();
  return cwd.empty() ? name : cwd + "/" + name;
}

}  // namespace

bool FileIdentityOf(const std::string& name, TFileIdentity& id) {
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return false;
  id.Device = static_cast<uint64_t>(st.st_dev);
  id.Inode = static_cast<uint64_t>(st.st_ino);
  id.Size = static_cast<int64_t>(st.st_size);
  id.ModTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

// ---- reading ---------------------------------------------------------------

TTextReader::~TTextReader() {
  if (fd_ >= 0) ::close(fd_);
}

void TTextReader::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
  buf_.clear();
  pos_ = 0;
  base_ = 0;
  ended_ = true;
  lineStart_ = 0;
  sizeKnown_ = true;
  knownSize_ = 0;
  hasIdentity_ = false;
  identity_ = TFileIdentity();
  line_ = 0;
  in_line_ = false;
}

bool TTextReader::Open(const std::string& fileName, TCommandFiles* files) {
  Reset();
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  if (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    // A device never ends (/dev/zero) or is not a text: it is refused
    // rather than read until memory runs out.
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return false;
  }
  fd_ = fd;
  name_ = fileName;
  ended_ = false;
  if (S_ISREG(st.st_mode)) {
    sizeKnown_ = true;
    knownSize_ = static_cast<size_t>(st.st_size);
    hasIdentity_ = true;
    identity_.Device = static_cast<uint64_t>(st.st_dev);
    identity_.Inode = static_cast<uint64_t>(st.st_ino);
    identity_.Size = static_cast<int64_t>(st.st_size);
    identity_.ModTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  } else {
    sizeKnown_ = false;  // a FIFO or pipe: its length shows as it is read
  }
  if (files) files->RegisterInput(fileName);
  return true;
}

void TTextReader::OpenText(std::string text) {
  Reset();
  buf_ = std::move(text);
  knownSize_ = buf_.size();
}

size_t TTextReader::Size() const { return sizeKnown_ ? knownSize_ : static_cast<size_t>(base_ + buf_.size()); }

bool TTextReader::Fill() const {
  if (ended_) return false;
  // What was consumed is dropped, so the buffer holds at most the current
  // line (or token) plus one chunk.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    base_ += pos_;
    pos_ = 0;
  }
  // A small file is read in one piece of its own size (plus a byte to see
  // its end), a large one a block at a time.
  size_t want = kChunk;
  if (sizeKnown_) {
    const uint64_t have = base_ + buf_.size();
    want = have < knownSize_ ? std::min<uint64_t>(kChunk, knownSize_ - have + 1) : 4096;
  }
  const size_t old = buf_.size();
  buf_.resize(old + want);
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data() + old, want);
    if (n > 0) {
      buf_.resize(old + static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = errno;
    buf_.resize(old);
    ended_ = true;
    if (n < 0) {
      errno = err;
      RaiseInOutError(name_);
    }
    return false;
  }
}

size_t TTextReader::Ensure(size_t n) const {
  while (buf_.size() - pos_ < n && Fill()) {
  }
  return buf_.size() - pos_;
}

bool TTextReader::Eof() const { return Ensure(1) == 0; }

void TTextReader::LineError(int64_t line) const {
  std::string msg = "Error leyendo l\xEDnea: ";
  AppendInt(msg, line);
  throw Exception(msg);
}

void TTextReader::CheckLineLength(size_t lineEnd) const {
  if (base_ + lineEnd - lineStart_ > kMaxLineBytes) LineError(line_);
}

std::string TTextReader::ReadLine() {
  if (Ensure(1) == 0) {
    if (!in_line_) ++line_;
    in_line_ = false;
    return std::string();
  }
  if (!in_line_) {
    ++line_;
    lineStart_ = base_ + pos_;
  }
  in_line_ = false;
  size_t k = 0;  // length of the line found so far, from pos_
  for (;;) {
    const size_t avail = buf_.size() - pos_;
    const char* p = buf_.data() + pos_;
    // A NUL fails the line at once, before the rest of it is read.
    while (k < avail && !IsLineEnd(p[k])) {
      if (p[k] == '\0') LineError(line_);
      ++k;
    }
    if (k < avail) break;
    CheckLineLength(pos_ + k);
    if (!Fill()) break;
  }
  CheckLineLength(pos_ + k);
  std::string line = buf_.substr(pos_, k);
  pos_ += k;
  if (pos_ < buf_.size()) {
    const bool cr = buf_[pos_] == '\r';
    ++pos_;
    if (cr && Ensure(1) > 0 && buf_[pos_] == '\n') ++pos_;
  }
  return line;
}

std::string TTextReader::ReadNonEmptyLine() {
  std::string t;
  do {
    t = TrimControl(ReadLine());
  } while (t.empty() && !Eof());
  return t;
}

void TTextReader::SkipBlanks() {
  for (;;) {
    if (pos_ >= buf_.size() && !Fill()) return;
    const char c = buf_[pos_];
    if (IsBlank(c)) {
      if (!in_line_) {
        ++line_;
        in_line_ = true;
        lineStart_ = base_ + pos_;
      }
      ++pos_;
      CheckLineLength(pos_);
    } else if (IsLineEnd(c)) {
      if (!in_line_) ++line_;
      in_line_ = false;
      ++pos_;
      if (c == '\r' && Ensure(1) > 0 && buf_[pos_] == '\n') ++pos_;
    } else {
      if (!in_line_) {
        ++line_;
        in_line_ = true;
        lineStart_ = base_ + pos_;
      }
      return;
    }
  }
}

size_t TTextReader::TokenEnd() {
  size_t k = 0;
  for (;;) {
    const size_t avail = buf_.size() - pos_;
    const char* p = buf_.data() + pos_;
    while (k < avail && !IsBlank(p[k]) && !IsLineEnd(p[k])) {
      if (p[k] == '\0') LineError(line_);
      ++k;
    }
    if (k < avail) break;
    CheckLineLength(pos_ + k);
    if (!Fill()) break;
  }
  CheckLineLength(pos_ + k);
  return pos_ + k;
}

int64_t TTextReader::PeekTokenLine() {
  SkipBlanks();
  // At the end of the file a token would start on the line after the last
  // one, whether or not that last line has its line end.
  if (Ensure(1) == 0) return line_ + 1;
  return line_;
}

namespace {
// Length of a number in the plain syntax at p (0 when none).
size_t NumberLength(const char* p, const char* e, bool integer) {
  const char* q = p;
  if (q < e && (*q == '+' || *q == '-')) ++q;
  const char* digits = q;
  while (q < e && *q >= '0' && *q <= '9') ++q;
  bool any = q > digits;
  if (integer) return any ? static_cast<size_t>(q - p) : 0;
  if (q < e && *q == '.') {
    ++q;
    const char* f = q;
    while (q < e && *q >= '0' && *q <= '9') ++q;
    any = any || q > f;
  }
  if (!any) return 0;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    if (x < e && (*x == '+' || *x == '-')) ++x;
    const char* xd = x;
    while (x < e && *x >= '0' && *x <= '9') ++x;
    if (x > xd) q = x;
  }
  return static_cast<size_t>(q - p);
}
bool EndsToken(const char* q, const char* e) {
  return q >= e || *q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\f' || *q == '\v';
}
}  // namespace

bool IsUnderflow(const char* p, const char* e) {
  if (p < e && (*p == '+' || *p == '-')) ++p;
  int64_t magnitude = 0;
  bool seen = false, frac = false;
  for (; p < e && ((*p >= '0' && *p <= '9') || *p == '.'); ++p) {
    if (*p == '.') { frac = true; continue; }
    if (!seen && *p == '0') { if (frac) --magnitude; continue; }
    seen = true;
    if (!frac) ++magnitude;
  }
  if (!seen) return false;
  int64_t x = 0;
  bool neg = false;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
    for (; p < e && *p >= '0' && *p <= '9'; ++p)
      if (x < 100000000) x = x * 10 + (*p - '0');
  }
  return magnitude + (neg ? -x : x) < 0;
}

bool TTextReader::PlainNumberToken(bool integer, const char*& p, size_t& len) {
  SkipBlanks();
  // TokenEnd may refill (and move) the buffer: the pointers come after it.
  const size_t end = TokenEnd();
  const char* e = buf_.data() + end;
  p = buf_.data() + pos_;
  len = NumberLength(p, e, integer);
  return len != 0 && EndsToken(p + len, e);
}

bool TTextReader::ReadInt(int64_t& value) {
  const char* p;
  size_t len;
  if (!PlainNumberToken(true, p, len)) return false;
  const char* b = (*p == '+') ? p + 1 : p;
  auto r = std::from_chars(b, p + len, value);
  if (r.ec != std::errc()) return false;
  pos_ += len;
  return true;
}

bool TTextReader::ReadDouble(double& value) {
  const char* p;
  size_t len;
  if (!PlainNumberToken(false, p, len)) return false;
  const char* b = (*p == '+') ? p + 1 : p;
  auto r = std::from_chars(b, p + len, value);
  if (r.ec == std::errc::result_out_of_range && IsUnderflow(p, p + len)) {
    value = (*p == '-') ? -0.0 : 0.0;  // below the double range: underflow gives 0
  } else if (r.ec != std::errc()) {
    return false;  // beyond the double range
  }
  pos_ += len;
  return true;
}

size_t TTextReader::ReadRaw(char* dst, size_t n) {
  size_t got = std::min(n, buf_.size() - pos_);
  std::memcpy(dst, buf_.data() + pos_, got);
  pos_ += got;
  if (pos_ == buf_.size()) {
    base_ += buf_.size();
    buf_.clear();
    pos_ = 0;
  }
  while (got < n && !ended_) {
    const ssize_t k = ::read(fd_, dst + got, n - got);
    if (k > 0) {
      got += static_cast<size_t>(k);
      base_ += static_cast<uint64_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    ended_ = true;
    if (k < 0) RaiseInOutError(name_);
  }
  return got;
}

void TTextReader::SkipRestOfLine() {
  if (!in_line_) return;
  for (;;) {
    if (pos_ >= buf_.size() && !Fill()) break;
    const char c = buf_[pos_];
    if (IsLineEnd(c)) {
      ++pos_;
      if (c == '\r' && Ensure(1) > 0 && buf_[pos_] == '\n') ++pos_;
      break;
    }
    if (c == '\0') LineError(line_);
    ++pos_;
    CheckLineLength(pos_);
  }
  in_line_ = false;
}

bool TTextReader::RestOfLineHasText() const {
  if (!in_line_) return false;
  // Looks ahead without consuming: a refill keeps the unread bytes, so the
  // offset from pos_ stays valid.
  for (size_t i = 0; i <= kMaxLineBytes; ++i) {
    if (Ensure(i + 1) <= i) return false;
    const char c = buf_[pos_ + i];
    if (IsLineEnd(c)) return false;
    if (!IsBlank(c)) return true;
  }
  return false;
}

// ---- the files of the running command ----------------------------------------

void TCommandFiles::RegisterInput(const std::string& name) {
  TFileIdentity id;
  if (!FileIdentityOf(name, id)) return;
  inputs_.push_back({name, id.Device, id.Inode});
}

void TCommandFiles::CheckNotAnInput(const std::string& output, const std::string& shown) const {
  TFileIdentity id;
  if (!FileIdentityOf(output, id)) return;
  for (const auto& in : inputs_)
    if (in.Device == id.Device && in.Inode == id.Inode)
      throw Exception("No se escribe " + shown + ": es el mismo archivo que la entrada " + in.Name);
}

void TCommandFiles::RecordWritten(const std::string& name) {
  const std::string abs = Absolute(name);
  for (const auto& w : written_)
    if (w == abs) return;
  written_.push_back(abs);
}

void TCommandFiles::Clear() {
  inputs_.clear();
  written_.clear();
}

// ---- temporary files ---------------------------------------------------------
//
// A temporary file is named after its target: "NAME.tamboril<pid>-XXXXXX",
// the X's chosen by mkstemp, which creates it exclusively. Every one open
// is listed in a fixed table that a signal handler may walk.

namespace {

constexpr int kSlots = 64;
char g_tempPaths[kSlots][PATH_MAX];
volatile sig_atomic_t g_tempUsed[kSlots];
std::mutex g_tempMutex;
constexpr const char* kTempMark = ".tamboril";

// Blocks SIGINT and SIGTERM for its life, so that a temporary file is
// never created or renamed without being in the table.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(g_tempMutex);
  for (int i = 0; i < kSlots; ++i)
    if (!g_tempUsed[i]) {
      std::memcpy(g_tempPaths[i], path.c_str(), path.size() + 1);
      g_tempUsed[i] = 1;
      return i;
    }
  return -1;  // not listed: left for the clean-up of a later run
}

void FreeSlot(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(g_tempMutex);
  g_tempUsed[slot] = 0;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void RemoveTemporaryFilesNow() {
  for (int i = 0; i < kSlots; ++i)
    if (g_tempUsed[i]) ::unlink(g_tempPaths[i]);
}

bool IsTemporaryFileName(const std::string& name) {
  const size_t m = name.rfind(kTempMark);
  if (m == std::string::npos || m == 0) return false;
  size_t i = m + std::strlen(kTempMark);
  const size_t digits = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == digits || i >= name.size() || name[i] != '-') return false;
  ++i;
  if (name.size() - i != 6) return false;
  for (; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

int RemoveStaleTemporaryFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  const int dfd = ::dirfd(d);
  const time_t dayAgo = std::time(nullptr) - 24 * 3600;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryFileName(name)) continue;
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime >= dayAgo) continue;
    const size_t m = name.rfind(kTempMark) + std::strlen(kTempMark);
    const long pid = std::strtol(name.c_str() + m, nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    // A process that still exists (or that we may not signal) may be
    // writing it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

// ---- writing -----------------------------------------------------------------

// ---- deferred commits --------------------------------------------------------
//
// The writers of a TDeferredCommits scope hand their writes, and at Close()
// their commit, to the scope's thread as jobs, done in the order given.

struct TDeferredCommits::TJob {
  enum TKind { kWrite, kCommit, kDiscard } kind = kWrite;
  int fd = -1;
  std::string bytes;  // kWrite
  std::string temp, name, shown;
  int slot = -1;
  TCommandFiles* recorded = nullptr;  // where the file is recorded, if at all
};

struct TDeferredCommits::TState {
  std::thread::id owner;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<TJob> queue;
  size_t pending = 0;       // handed over and not yet done
  size_t queuedBytes = 0;   // of the writes waiting
  size_t queuedCommits = 0; // closed files not yet committed
  bool stop = false;
  std::exception_ptr error;  // the first failure
  std::vector<std::pair<std::string, TCommandFiles*>> done;  // renamed, in order; recorded where
  std::thread worker;
};

namespace {

// The scope of this thread: writers made on another thread never see it.
thread_local TDeferredCommits* g_deferred = nullptr;

// Bytes of writes that may wait for the background thread; the command
// waits beyond them, so memory stays bounded whatever the files' sizes.
constexpr size_t kMaxQueuedBytes = size_t(32) << 20;
// Closed files waiting for their commit: each holds a descriptor and a
// place in the table of temporary files until then, so a command that
// closes many small files waits beyond these.
constexpr size_t kMaxQueuedCommits = 16;

// Writes all of bytes to fd; 0 or the errno of the failure.
int WriteAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

TDeferredCommits::TDeferredCommits() : state_(std::make_unique<TState>()), outer_(g_deferred) {
  // What an enclosing scope has pending is done first, so that its files
  // cannot be renamed over the newer ones of this scope.
  if (outer_) outer_->Wait(false);
  TState& st = *state_;
  st.owner = std::this_thread::get_id();
  // Interrupts go to the command's thread, whose handler removes the
  // temporary files still listed: the background thread starts with them
  // blocked.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  st.worker = std::thread([&st] {
    std::unique_lock<std::mutex> lock(st.mutex);
    for (;;) {
      st.changed.wait(lock, [&st] { return st.stop || !st.queue.empty(); });
      if (st.queue.empty()) return;
      TJob job = std::move(st.queue.front());
      st.queue.pop_front();
      const bool failedBefore = static_cast<bool>(st.error);
      lock.unlock();
      int err = 0;
      bool renamed = false;
      switch (job.kind) {
        case TJob::kWrite:
          if (!failedBefore) err = WriteAll(job.fd, job.bytes.data(), job.bytes.size());
          break;
        case TJob::kCommit:
          if (!failedBefore) {
            // On the disk before it takes the name, as a direct Close().
            if (::fsync(job.fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
            if (::close(job.fd) != 0 && err == 0) err = errno;
            if (err == 0 && ::rename(job.temp.c_str(), job.name.c_str()) != 0) err = errno;
            renamed = err == 0;
          } else {
            ::close(job.fd);
          }
          if (!renamed) ::unlink(job.temp.c_str());
          FreeSlot(job.slot);
          break;
        case TJob::kDiscard:
          ::close(job.fd);
          ::unlink(job.temp.c_str());
          FreeSlot(job.slot);
          break;
      }
      std::exception_ptr error;
      if (err != 0) {
        try {
          errno = err;
          RaiseInOutError(job.shown);
        } catch (...) {
          error = std::current_exception();
        }
      }
      const size_t written = job.kind == TJob::kWrite ? job.bytes.size() : 0;
      std::string().swap(job.bytes);
      lock.lock();
      if (error && !st.error) st.error = error;
      if (renamed) st.done.emplace_back(job.name, job.recorded);
      st.queuedBytes -= written;
      if (job.kind != TJob::kWrite) --st.queuedCommits;
      --st.pending;
      st.changed.notify_all();
    }
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  g_deferred = this;
}

TDeferredCommits::~TDeferredCommits() {
  Wait(false);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  state_->worker.join();
  g_deferred = outer_;
}

void TDeferredCommits::Finish() { Wait(true); }

void TDeferredCommits::Add(TJob job) {
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (job.kind == TJob::kWrite) {
      state_->changed.wait(lock, [this] { return state_->queuedBytes < kMaxQueuedBytes || state_->error; });
    } else {
      state_->changed.wait(lock, [this] { return state_->queuedCommits < kMaxQueuedCommits || state_->error; });
    }
    // After a failure the command stops at its next write or close, as it
    // would have at the failing one; a discarded file is still removed.
    if (state_->error && job.kind != TJob::kDiscard) {
      const std::exception_ptr error = state_->error;
      lock.unlock();
      if (job.kind == TJob::kCommit) {
        ::close(job.fd);
        ::unlink(job.temp.c_str());
        FreeSlot(job.slot);
      }
      std::rethrow_exception(error);
    }
    if (job.kind == TJob::kWrite)
      state_->queuedBytes += job.bytes.size();
    else
      ++state_->queuedCommits;
    state_->queue.push_back(std::move(job));
    ++state_->pending;
  }
  state_->changed.notify_all();
}

void TDeferredCommits::ThrowIfFailed() {
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    error = state_->error;
  }
  if (error) std::rethrow_exception(error);
}

void TDeferredCommits::Wait(bool rethrow) {
  std::vector<std::pair<std::string, TCommandFiles*>> done;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->pending == 0; });
    done.swap(state_->done);
    error = state_->error;
  }
  // Recorded here, on the command's thread, in the order of the closes.
  for (const auto& [name, recorded] : done)
    if (recorded) recorded->RecordWritten(name);
  if (rethrow && error) std::rethrow_exception(error);
}

TTextWriter::TTextWriter(const std::string& fileName, TCommandFiles* files)
    : TTextWriter(fileName, fileName, files) {}

TTextWriter::TTextWriter(const TOutputPlace& place, std::string_view name)
    : TTextWriter(place.PathOf(name), std::string(name), place.Files()) {}

TTextWriter::TTextWriter(const std::string& fileName, std::string shown, TCommandFiles* files)
    : name_(fileName), shown_(std::move(shown)), files_(files) {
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
  const size_t slash = fileName.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  if (dir.empty() || dir[0] != '/') {
    const std::string cwd = CurrentDirectory();
    if (!cwd.empty()) dir = cwd + "/" + dir;
  }
  // A file of a scope whose background thread has failed is not started.
  if (g_deferred && g_deferred->state_->owner == std::this_thread::get_id()) g_deferred->ThrowIfFailed();
  // The name is cut so that the suffix fits in a file name.
  std::string base = BaseName(fileName).substr(0, 200);
  temp_ = dir + base + kTempMark + std::to_string(::getpid()) + "-XXXXXX";
  {
    TSignalsHeld held;
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ >= 0) slot_ = TakeSlot(temp_);
  }
  if (fd_ < 0) {
    temp_.clear();
    RaiseInOutError(shown_);
  }
  if (g_deferred && g_deferred->state_->owner == std::this_thread::get_id()) deferred_ = g_deferred;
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
    job.fd = fd_;
    job.temp = std::move(temp_);
    job.slot = slot_;
    fd_ = -1;
    temp_.clear();
    slot_ = -1;
    deferred_->Add(std::move(job));
    return;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    TSignalsHeld held;
    ::unlink(temp_.c_str());
    FreeSlot(slot_);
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
    ::close(fd_);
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

void TTextWriter::WriteOut(const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      buf_.clear();
      Discard();
      errno = err;
      RaiseInOutError(shown_);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void TTextWriter::Hand(std::string&& bytes) {
  TDeferredCommits::TJob job;
  job.kind = TDeferredCommits::TJob::kWrite;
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
  WriteOut(buf_.data(), buf_.size());
  buf_.clear();
}

void TTextWriter::Write(std::string_view bytes) {
  Flush();
  if (fd_ < 0) RaiseInOutError(name_);
  if (deferred_) {
    Hand(std::string(bytes));
    return;
  }
  WriteOut(bytes.data(), bytes.size());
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
  Flush();
  if (temp_.empty()) {
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) RaiseInOutError(shown_);
    return;
  }
  if (deferred_) {
    TDeferredCommits::TJob job;
    job.kind = TDeferredCommits::TJob::kCommit;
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
  // On the disk before it takes the name: a crash then leaves either the
  // earlier file or the new one, never a torn one.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    Discard();
    errno = err;
    RaiseInOutError(shown_);
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) {
    const int err = errno;
    Discard();
    errno = err;
    RaiseInOutError(shown_);
  }
  {
    TSignalsHeld held;
    if (::rename(temp_.c_str(), name_.c_str()) != 0) {
      const int err = errno;
      ::unlink(temp_.c_str());
      FreeSlot(slot_);
      slot_ = -1;
      temp_.clear();
      errno = err;
      RaiseInOutError(shown_);
    }
    FreeSlot(slot_);
    slot_ = -1;
  }
  temp_.clear();
  if (recorded_ && files_) files_->RecordWritten(name_);
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes, bool recorded, TCommandFiles* files) {
  TTextWriter w(fileName, files);
  if (!recorded) w.NotRecorded();
  w.Put(bytes);
  w.Close();
}

bool FileExists(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileModTime(const std::string& name, int64_t& ns) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace tamboril
