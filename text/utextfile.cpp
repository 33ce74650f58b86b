/*
 * Reads numbers and lines from text held in memory through one cursor, and sends buffered output
 * to a file. On the reading side pos_, line_ and in_line_ must move together, because line calls
 * and number calls share them and may be mixed. A number is first measured by hand, then converted
 * by from_chars, and the cursor passes it only on success. On the writing side text gathers in
 * buf_, Flush hands it to stdio, and Close must come last to report late errors and put an atomic
 * file in place.
 */
#include "text/utextfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "numeric/xmatdefs.h"
#include "text/uauxiliares.h"

namespace tamboril {

bool TTextReader::Open(const std::string& fileName) {
  text_.clear();
  pos_ = 0;
  line_ = 0;
  in_line_ = false;
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // Opening a directory for reading can succeed in fopen, so the type is checked before any read.
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return false;
  }
  if (st.st_size > 0) text_.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text_.append(buf, n);
  const bool bad = std::ferror(f);
  std::fclose(f);
  return !bad;
}

void TTextReader::OpenText(std::string text) {
  text_ = std::move(text);
  pos_ = 0;
  line_ = 0;
  in_line_ = false;
}

std::string TTextReader::ReadLine() {
  if (pos_ >= text_.size()) {
    if (!in_line_) ++line_;
    in_line_ = false;
    return std::string();
  }
  // A line already entered by a number read is not counted again: after ReadInt takes 3 from "3
  // abc", this returns " abc" and line_ stays.
  if (!in_line_) ++line_;
  in_line_ = false;
  const size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
  std::string line = text_.substr(start, pos_ - start);
  if (pos_ < text_.size()) {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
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
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      if (!in_line_) { ++line_; in_line_ = true; }
      ++pos_;
    } else if (c == '\n' || c == '\r') {
      if (!in_line_) ++line_;
      in_line_ = false;
      if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    } else {
      if (!in_line_) { ++line_; in_line_ = true; }
      return;
    }
  }
}

int64_t TTextReader::PeekTokenLine() {
  SkipBlanks();
  // At the end of the file a token would start on the line after the last
  // one, whether or not that last line has its line end.
  if (pos_ >= text_.size()) return line_ + 1;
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
  // For "12.5" the integer form stops after 12, and EndsToken then makes ReadInt refuse the token.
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
    // An exponent counts only with a digit: "3e" has length 1, and the leftover e fails EndsToken.
    if (x > xd) q = x;
  }
  return static_cast<size_t>(q - p);
}
// True when the plain-syntax number [p, e) is below the double range: the
// decimal exponent of its first significant digit is very negative.
bool IsUnderflow(const char* p, const char* e) {
  if (p < e && (*p == '+' || *p == '-')) ++p;
  // Counts the digits before the point from the first nonzero one, or minus the zeros right after
  // the point. 1e-400 gives 1 - 400 = -399, an underflow; 1e400 gives 401, an overflow.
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
bool EndsToken(const char* q, const char* e) {
  return q >= e || *q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\f' || *q == '\v';
}
}  // namespace

// On failure the cursor rests on the token's first character, with blanks passed, so the same
// token can be tried as a double or read as text. value changes only on success.
bool TTextReader::ReadInt(int64_t& value) {
  SkipBlanks();
  const char* p = text_.data() + pos_;
  const char* e = text_.data() + text_.size();
  const size_t len = NumberLength(p, e, true);
  if (len == 0 || !EndsToken(p + len, e)) return false;
  const char* b = (*p == '+') ? p + 1 : p;
  auto r = std::from_chars(b, p + len, value);
  if (r.ec != std::errc()) return false;
  pos_ += len;
  return true;
}

bool TTextReader::ReadDouble(double& value) {
  SkipBlanks();
  const char* p = text_.data() + pos_;
  const char* e = text_.data() + text_.size();
  const size_t len = NumberLength(p, e, false);
  if (len == 0 || !EndsToken(p + len, e)) return false;
  const char* b = (*p == '+') ? p + 1 : p;
  auto r = std::from_chars(b, p + len, value);
  // from_chars reports too large and too small alike, so the text decides: "-1e-400" becomes -0.0
  // and "1e400" fails.
  if (r.ec == std::errc::result_out_of_range && IsUnderflow(p, p + len)) {
    value = (*p == '-') ? -0.0 : 0.0;  // below the double range: underflow gives 0
  } else if (r.ec != std::errc()) {
    return false;  // beyond the double range
  }
  pos_ += len;
  return true;
}

void TTextReader::SkipRestOfLine() {
  // Outside a line the cursor is at the start of an unread one, and skipping would drop a whole
  // row.
  if (!in_line_) return;
  while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
  if (pos_ < text_.size()) {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
  in_line_ = false;
}

bool TTextReader::RestOfLineHasText() const {
  if (!in_line_) return false;
  for (size_t i = pos_; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c == '\n' || c == '\r') return false;
    if (c != ' ' && c != '\t' && c != '\f' && c != '\v') return true;
  }
  return false;
}

TTextWriter::TTextWriter(const std::string& fileName, bool atomic) : name_(fileName), atomic_(atomic) {
  if (atomic_) {
    temp_ = fileName + ".tmp" + std::to_string(::getpid());
    f_ = std::fopen(temp_.c_str(), "wb");
  } else {
    f_ = std::fopen(fileName.c_str(), "wb");
  }
  if (!f_) RaiseInOutError(fileName);
  buf_.reserve(1 << 16);
}

TTextWriter::~TTextWriter() {
  if (!f_) return;
  if (atomic_) {
    std::fclose(f_);
    std::remove(temp_.c_str());
  } else {
    // Written directly because Flush can throw, which a destructor must not do.
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), f_);
    std::fclose(f_);
  }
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

void TTextWriter::Flush() {
  if (!f_ || buf_.empty()) return;
  errno = 0;
  if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
    // Cleared before the error is raised, so the destructor does not write the same block again.
    buf_.clear();
    RaiseInOutError(name_);
  }
  buf_.clear();
}

void TTextWriter::Close() {
  if (!f_) return;
  Flush();
  errno = 0;
  const bool bad = std::fflush(f_) != 0 || std::ferror(f_);
  if (bad) RaiseInOutError(name_);  // the destructor closes and discards
  if (std::fclose(f_) != 0) {
    // fclose ends the stream even when it fails, so the destructor must not touch it again.
    f_ = nullptr;
    if (atomic_) std::remove(temp_.c_str());
    RaiseInOutError(name_);
  }
  f_ = nullptr;
  if (atomic_ && std::rename(temp_.c_str(), name_.c_str()) != 0) {
    // remove may change errno, so the reason rename failed is kept for the error.
    const int err = errno;
    std::remove(temp_.c_str());
    errno = err;
    RaiseInOutError(name_);
  }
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
  // "a/b.txt" gives "b.txt", a name without a slash comes back whole, and a path ending in a slash
  // gives an empty string.
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace tamboril
