#include "text/number_format.h"

#include <charconv>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "core/configuration.h"
#include "core/errors.h"

namespace tamboril {

namespace {

// Per thread: a command installs its context's formats on its own thread,
// and a thread that installed none (a pool's worker) has the defaults.
thread_local TFormatSettings t_current;  // settings in force
thread_local TFormatSettings t_user;     // the user's, as installed
thread_local int t_depth = 0;            // nesting of PushStandardFormats

TFormatSettings StandardSettings() {
  TFormatSettings s;
  s.ThousandSeparator = ' ';
  s.DecimalSeparator = '.';
  s.DateSeparator = '-';
  s.ShortDateFormat = "yyyy-MM-dd";
  s.LongDateFormat = "yyyy-MM-dd HH:mm:ss";
  s.LongTimeFormat = t_user.LongTimeFormat;
  return s;
}

// strftime pattern of the locale to the program's date pattern.
std::string FromStrftime(const char* f) {
  std::string out;
  for (const char* p = f; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'd': case 'e': out += "dd"; break;
      case 'm': out += "MM"; break;
      case 'Y': out += "yyyy"; break;
      case 'y': out += "yy"; break;
      case 'H': out += "HH"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'T': out += "HH:mm:ss"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'F': out += "yyyy-MM-dd"; break;
      default: break;
    }
  }
  return out;
}

}  // namespace

const TFormatSettings& FormatSettings() { return t_current; }

void SaveUserFormats(const TFormatSettings& user) {
  t_user = user;
  if constexpr (kConfiguration.DateSeparatorFromShortFormat) {
    if (user.ShortDateFormat.find('/') != std::string::npos)
      t_user.DateSeparator = '/';
    else if (user.ShortDateFormat.find('-') != std::string::npos)
      t_user.DateSeparator = '-';
  }
  if (t_depth == 0) t_current = t_user;
}

TFormatSettings UserFormatsFromEnvironment() {
  TFormatSettings s;
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix && radix[0] && !radix[1]) s.DecimalSeparator = radix[0];
    const char* thou = nl_langinfo_l(THOUSEP, loc);
    s.ThousandSeparator = (thou && thou[0] && !thou[1]) ? thou[0] : (s.DecimalSeparator == ',' ? '.' : ',');
    const char* dfmt = nl_langinfo_l(D_FMT, loc);
    if (dfmt && dfmt[0]) {
      s.ShortDateFormat = FromStrftime(dfmt);
      for (char c : s.ShortDateFormat)
        if (c == '/' || c == '-' || c == '.') {
          s.DateSeparator = c;
          break;
        }
    }
    const char* tfmt = nl_langinfo_l(T_FMT, loc);
    if (tfmt && tfmt[0]) s.LongTimeFormat = FromStrftime(tfmt);
    s.LongDateFormat = s.ShortDateFormat + " " + s.LongTimeFormat;
    freelocale(loc);
  }
  return s;
}

void SaveUserFormatsFromEnvironment() { SaveUserFormats(UserFormatsFromEnvironment()); }

TUserFormatsScope::TUserFormatsScope(const TFormatSettings& user) : previous_(t_user) { SaveUserFormats(user); }

// The saved settings went through SaveUserFormats already: restored as they are.
TUserFormatsScope::~TUserFormatsScope() {
  t_user = previous_;
  if (t_depth == 0) t_current = t_user;
}

void PushStandardFormats() {
  if (t_depth == 0) t_current = StandardSettings();
  ++t_depth;
}

void PopStandardFormats() {
  if (t_depth == 0) return;
  --t_depth;
  if (t_depth == 0) t_current = t_user;
}

int StandardFormatsDepth() { return t_depth; }

void AppendReal(std::string& out, double x) {
  CheckFinite(x);
  // Above 1.79769313486231E+308 the 15-digit form lies beyond the double
  // range and could not be read back: such values are written as the
  // largest 15-digit value that can (less than a unit of the last digit).
  constexpr double kLargestReadable = 1.79769313486231E+308;
  if (x > kLargestReadable) x = kLargestReadable;
  if (x < -kLargestReadable) x = -kLargestReadable;
  // " d.ddddddddddddddE+xxx": always 22 characters (the exponent of a double
  // has at most 3 digits), written in place.
  const size_t at = out.size();
  out.resize(at + 22);
  char* const o = out.data() + at;
  const char sep = t_current.DecimalSeparator;
  static constexpr char kPairs[201] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  o[0] = (bits >> 63) ? '-' : ' ';
  const uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  // The 15 significant digits correctly rounded (ties to even), the digits
  // of to_chars' scientific form with 14 decimals. For about 1e-10 <= |x|
  // < 1e14 (every value a series file holds in practice) they come from
  // exact integer arithmetic: |x| = m 2^q and |x| 10^s = m 5^s 2^(q+s), where
  // s = 14 - e <= 27 keeps m 5^s below 2^116 and q + s is between -63 and
  // -1, so the digits are the high bits and the rounding looks at the low
  // ones. Other values take the general conversion.
  uint64_t N = 0;
  int32_t e = 0;
  bool exact = false;
  if (biased != 0) {
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int32_t q = static_cast<int32_t>(biased) - 1075;
    static constexpr uint64_t kPow5[28] = {
        1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
        9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
        152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
        476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
        298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};
    constexpr uint64_t kLow = 100000000000000ull, kHigh = 1000000000000000ull;  // 1e14, 1e15
    __extension__ typedef unsigned __int128 u128;
    // floor(log10(2^(q + 52))) <= e <= that + 1: the decimal exponent is
    // this estimate, or one more when the digits overflow. Both candidates
    // are computed and one is selected (the choice is a coin toss for
    // random data, a branch on it would often be mispredicted).
    const int32_t e0 = ((q + 52) * 78913) >> 18;
    const int32_t s0 = 14 - e0;
    const int32_t sh0 = -(q + s0);
    if (s0 >= 1 && s0 <= 27 && sh0 >= 1 && sh0 <= 62) {
      const u128 P0 = static_cast<u128>(m) * kPow5[s0];  // |x| 10^s0 2^sh0
      const u128 P1 = static_cast<u128>(m) * kPow5[s0 - 1];  // |x| 10^(s0-1) 2^(sh0+1)
      const bool up = (P0 >> sh0) >= kHigh;
      const u128 P = up ? P1 : P0;
      const int32_t sh = sh0 + static_cast<int32_t>(up);
      const uint64_t lo = static_cast<uint64_t>(P), hi = static_cast<uint64_t>(P >> 64);
      const uint64_t W = (hi << 1 << (63 - sh)) | (lo >> sh);  // floor(|x| 10^(14 - e)) < 2^64
      if ((hi >> sh) == 0 && W >= kLow && W < kHigh) {
        const uint64_t rem = lo & ((uint64_t{1} << sh) - 1), half = uint64_t{1} << (sh - 1);
        N = W + static_cast<uint64_t>(rem > half || (rem == half && (W & 1)));
        e = e0 + static_cast<int32_t>(up);
        if (N == kHigh) {  // 9.99...95 and above round to the next power of ten
          N = kLow;
          ++e;
        }
        exact = true;
      }
    }
  } else if ((bits << 1) == 0) {  // +-0
    N = 0;
    e = 0;
    exact = true;
  }
  if (exact) {
    o[1] = static_cast<char>('0' + N / 100000000000000ull);
    o[2] = sep;
    // The 14 decimals as 2 + 4 + 4 + 4 digits, independent of one another.
    const uint64_t f = N % 100000000000000ull;
    const uint32_t hi = static_cast<uint32_t>(f / 100000000), lo = static_cast<uint32_t>(f % 100000000);
    const uint32_t q1 = hi % 10000, q2 = lo / 10000, q3 = lo % 10000;
    std::memcpy(o + 3, kPairs + 2 * (hi / 10000), 2);
    std::memcpy(o + 5, kPairs + 2 * (q1 / 100), 2);
    std::memcpy(o + 7, kPairs + 2 * (q1 % 100), 2);
    std::memcpy(o + 9, kPairs + 2 * (q2 / 100), 2);
    std::memcpy(o + 11, kPairs + 2 * (q2 % 100), 2);
    std::memcpy(o + 13, kPairs + 2 * (q3 / 100), 2);
    std::memcpy(o + 15, kPairs + 2 * (q3 % 100), 2);
    o[17] = 'E';
    o[18] = e < 0 ? '-' : '+';
    o[19] = '0';
    std::memcpy(o + 20, kPairs + 2 * (e < 0 ? -e : e), 2);
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  // buf: [-]d.dddddddddddddde[+-]x...
  const char* p = buf + (buf[0] == '-');
  for (int k = 0; k < 16; ++k) o[1 + k] = p[k] == '.' ? sep : p[k];
  o[17] = 'E';
  o[18] = p[17];  // exponent sign
  const char* x1 = p + 18;
  const size_t digits = static_cast<size_t>(r.ptr - x1);
  char* w = o + 19;
  for (size_t k = digits; k < 3; ++k) *w++ = '0';
  std::memcpy(w, x1, digits);
}

std::string FormatReal(double x) {
  std::string s;
  s.reserve(24);
  AppendReal(s, x);
  return s;
}

void AppendFixed(std::string& out, double x, int width, int decimals) {
  CheckFinite(x);
  if (decimals < 0) decimals = 0;
  if (decimals > 100) decimals = 100;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  size_t len = static_cast<size_t>(r.ptr - buf);
  if (r.ec != std::errc()) {  // more than 512 characters: cannot happen below 1e400
    throw EMathError(kMsgOverflow);
  }
  // Padding and digits written in place.
  const size_t pad = width > 0 && static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
  const size_t at = out.size();
  out.resize(at + pad + len);
  char* o = out.data() + at;
  std::memset(o, ' ', pad);
  std::memcpy(o + pad, buf, len);
  const char sep = t_current.DecimalSeparator;
  if (sep != '.')
    if (char* dot = static_cast<char*>(std::memchr(o + pad, '.', len))) *dot = sep;
}

std::string FormatFixed(double x, int width, int decimals) {
  std::string s;
  AppendFixed(s, x, width, decimals);
  return s;
}

void AppendInt(std::string& out, int64_t x, int width) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  const size_t len = static_cast<size_t>(r.ptr - buf);
  const size_t pad = width > 0 && static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
  const size_t at = out.size();
  out.resize(at + pad + len);
  char* o = out.data() + at;
  std::memset(o, ' ', pad);
  std::memcpy(o + pad, buf, len);
}

std::string FormatInt(int64_t x, int width) {
  std::string s;
  AppendInt(s, x, width);
  return s;
}

std::string FormatGeneral(double x, int digits) {
  CheckFinite(x);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
  std::string s(buf, r.ptr);
  std::string out;
  const size_t epos = s.find('e');
  std::string mant = s.substr(0, epos);
  for (char& c : mant)
    if (c == '.') c = t_current.DecimalSeparator;
  out = mant;
  if (epos != std::string::npos) {
    out += 'E';
    size_t k = epos + 1;
    if (s[k] == '-') out += '-';
    ++k;
    while (k + 1 < s.size() && s[k] == '0') ++k;
    out += s.substr(k);
  }
  return out;
}

}  // namespace tamboril
