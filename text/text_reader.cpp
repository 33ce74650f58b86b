/*
 * Serves a file, a pipe or a string as lines, numbers or raw bytes from one forward-only position.
 * Open or OpenText first resets the state; the parsing methods then look at buf_ from pos_ on and
 * call Fill, directly or through Ensure, when the buffered bytes run out. base_ is the file offset
 * of the buffer's first byte, so base_ + pos_ is the absolute position. line_ counts lines for
 * error messages, and in_line_ says that the line at pos_ is already counted, which lets number
 * reads and line reads be mixed.
 */
#include "text/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "text/command_files.h"
#include "text/number_format.h"
#include "text/tokens.h"

namespace tamboril {

namespace {

constexpr size_t kChunk = size_t(1) << 20;  // bytes read at a time

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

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
  // With no open file the reader counts as ended, so Fill returns at once and does not read from
  // descriptor -1. OpenText relies on this too: its whole text is already in the buffer.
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
  // Done before the open, so a failed Open leaves an empty reader and not the previous file.
  Reset();
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so the cause of the failure is kept for the caller.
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

// For a pipe this is the number of bytes read so far, which is the full length only once its end
// has been reached.
size_t TTextReader::Size() const { return sizeKnown_ ? knownSize_ : static_cast<size_t>(base_ + buf_.size()); }

// Adds at least one byte and returns true, or returns false at the end; a read error raises. It
// may move the buffer and sets pos_ to 0, so pointers and indexes into buf_ taken before the call
// are stale afterwards, while offsets counted from pos_ still hold.
bool TTextReader::Fill() const {
  if (ended_) return false;
  // What was consumed is dropped, so the buffer holds at most the current
  // line (or token) plus one chunk.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    // Keeps base_ + pos_ unchanged: with base_ 1000 and pos_ 300, the result is base_ 1300 and
    // pos_ 0.
    base_ += pos_;
    pos_ = 0;
  }
  // A small file is read in one piece of its own size (plus a byte to see
  // its end), a large one a block at a time.
  size_t want = kChunk;
  if (sizeKnown_) {
    const uint64_t have = base_ + buf_.size();
    // A 10-byte file is asked for 11 bytes and gives 10; the next call asks for 4096 and gets 0,
    // which is the end. A file that grew after it was opened is still read on, 4096 bytes at a
    // time.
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
    // Set before the raise, so calls after a read error find the end instead of reading again.
    ended_ = true;
    if (n < 0) {
      errno = err;
      RaiseInOutError(name_);
    }
    return false;
  }
}

// Returns the count of unread bytes, which can exceed n; it is below n only when the input has
// ended.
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

// lineEnd is an index into buf_ while lineStart_ is an absolute offset, so the length stays right
// after a refill: base_ 1000, lineEnd 50 and lineStart_ 900 give 150 bytes. A line of exactly
// kMaxLineBytes passes.
void TTextReader::CheckLineLength(size_t lineEnd) const {
  if (base_ + lineEnd - lineStart_ > kMaxLineBytes) LineError(line_);
}

// Returns the line without its end, which may be LF, CR or CR LF. After a number has been read it
// returns the rest of that same line, without counting it again. At the end of the input it
// returns an empty string, so callers need Eof to tell that from an empty line.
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
    // Checked before each refill, so an input without line ends fails at the limit instead of
    // filling memory.
    CheckLineLength(pos_ + k);
    if (!Fill()) break;
  }
  CheckLineLength(pos_ + k);
  std::string line = buf_.substr(pos_, k);
  pos_ += k;
  if (pos_ < buf_.size()) {
    const bool cr = buf_[pos_] == '\r';
    ++pos_;
    // The LF of a CR LF pair may lie in the next block, so Ensure fetches it first; otherwise it
    // would count as an extra empty line.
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

// Stops at the next token, passing over blanks and line ends and counting lines on the way. For
// "\n  5" from the start, the LF makes line_ 1, the first blank makes it 2, and the 5 is reached
// with in_line_ set.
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
      // A line with blanks was counted at its first blank; only an empty one is counted here.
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

// Gives the buffer index just past the token at pos_ without consuming it. The index is valid
// until the next refill.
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
  // "12.5" gives 2 here; PlainNumberToken then rejects it because the point does not end the
  // token.
  if (integer) return any ? static_cast<size_t>(q - p) : 0;
  if (q < e && *q == '.') {
    ++q;
    const char* f = q;
    while (q < e && *q >= '0' && *q <= '9') ++q;
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
    any = any || q > f;
  }
  if (!any) return 0;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    if (x < e && (*x == '+' || *x == '-')) ++x;
    const char* xd = x;
    while (x < e && *x >= '0' && *x <= '9') ++x;
    // An exponent without digits is left out: "1e+" gives length 1, and the "e" that follows makes
    // the token fail.
    if (x > xd) q = x;
  }
  return static_cast<size_t>(q - p);
}
bool EndsToken(const char* q, const char* e) {
  return q >= e || *q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\f' || *q == '\v';
}
}  // namespace

// from_chars reports too large and too small alike as out of range; the decimal position of the
// first nonzero digit, shifted by the exponent, tells them apart. "0.001e-400" gives -2 - 400,
// below 0, so underflow; "1e400" gives 1 + 400, so not.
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
    // x stops growing once it reaches 100000000, so a very long exponent cannot overflow it.
    for (; p < e && *p >= '0' && *p <= '9'; ++p)
      if (x < 100000000) x = x * 10 + (*p - '0');
  }
  return magnitude + (neg ? -x : x) < 0;
}

// Accepts the token only if the number fills it entirely. On failure just the blanks before it are
// consumed, so the caller can still read it another way. p points into buf_ and must be used
// before any refill.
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
  // from_chars does not accept a leading plus sign.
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

// Empties the buffer first, then reads straight into dst. Fewer than n bytes come back only at the
// end of the input.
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
      // These bytes bypass buf_ but still count in base_, which keeps Size right for a pipe.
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
  // Between lines there is nothing to skip; without this test the whole next line would be lost.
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

// True for regular files only, also through a symbolic link; a directory or a FIFO gives false.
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

// A path ending in a slash gives an empty name: "a/b.txt" gives "b.txt", "a/" gives "".
std::string BaseName(const std::string& path) {
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace tamboril
