// The default real format written from exact integer arithmetic against the
// digits of std::to_chars (scientific, 14 decimals), over the ranges and
// the rounding cases that matter; and the fixed and integer formats
// appended in place.
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "testutil.h"
#include "text/number_format.h"

namespace tamboril {
namespace {

// " d.ddddddddddddddE+xxx" from std::to_chars, decimal separator '.'.
std::string ToCharsReal(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string s(buf, r.ptr);
  std::string out(1, s[0] == '-' ? '-' : ' ');
  if (s[0] == '-') s.erase(0, 1);
  const size_t e = s.find('e');
  out += s.substr(0, e);
  out += 'E';
  out += s[e + 1];
  const std::string digits = s.substr(e + 2);
  out += std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
  return out;
}

TEST(AppendRealDigits, SameTextAsToChars) {
  std::mt19937_64 g(11);
  std::vector<double> xs = {0.0, -0.0, 1, -1, 168, -1111, 1e-13, 1e-10, 1e14, 1e15, 5e-324, 2.2250738585072014e-308,
                            1.7976931348623157e308, 0.1, 0.5, 9.999999999999995, 99999999999999.95};
  // Powers of ten and their neighbours, and the values just below them that
  // round up to them.
  for (int k = -20; k <= 20; ++k) {
    const double p = std::pow(10.0, k);
    for (double c : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 9.999999999999995 * p,
                     9.9999999999999949 * p})
      xs.push_back(c);
  }
  for (int i = 0; i < 300000; ++i) {
    // Exact ties at the 16th digit: integers ending in 5 and halves.
    const uint64_t k = 1000000000000000ull + g() % 8000000000000000ull;
    if (k / 10 * 10 + 5 < (uint64_t{1} << 53)) xs.push_back(static_cast<double>(k / 10 * 10 + 5));
    const uint64_t h = 10000000000000ull + g() % 90000000000000ull;
    xs.push_back(static_cast<double>(h) + 0.5);
    xs.push_back((static_cast<double>(h) + 0.5) / 1024);
    // Any bit pattern, and values spread over the exponents of data.
    uint64_t bits = g();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) xs.push_back(x);
    const double y = std::ldexp(1.0 + static_cast<double>(g() >> 11) * 0x1p-53, static_cast<int>(g() % 100) - 46);
    xs.push_back(y);
    xs.push_back(-y);
  }
  std::string out;
  for (double x : xs) {
    out.clear();
    AppendReal(out, x);
    // Values whose 15 digits would leave the double range are written as
    // the largest readable one (tested in number_format_test).
    const double readable = std::fabs(x) > 1.79769313486231E+308 ? std::copysign(1.79769313486231E+308, x) : x;
    ASSERT_EQ(out, ToCharsReal(readable)) << std::hexfloat << x;
  }
}

TEST(AppendInPlace, KeepsWhatIsBeforeAndPads) {
  struct Case {
    double x;
    int width, decimals;
    const char* text;
  };
  const Case fixed[] = {{3.14159, 8, 3, "ab   3.142"}, {-2.5, 3, 1, "ab-2.5"}, {1234.5, 2, 0, "ab1234"},
                        {-0.0, 6, 2, "ab -0.00"},      {7, 0, 2, "ab7.00"}};
  for (const Case& c : fixed) {
    std::string s = "ab";
    AppendFixed(s, c.x, c.width, c.decimals);
    EXPECT_EQ(s, c.text);
  }
  std::string s = "n=";
  AppendInt(s, -42, 6);
  AppendInt(s, 7);
  AppendInt(s, 123456, 3);
  EXPECT_EQ(s, "n=   -427123456");
  std::string r = "x";
  for (int i = 0; i < 1000; ++i) AppendReal(r, i * 0.25);  // grows past any first capacity
  EXPECT_EQ(r.size(), 1u + 22u * 1000u);
  EXPECT_EQ(r.substr(1 + 22 * 999), " 2.49750000000000E+002");
}

}  // namespace
}  // namespace tamboril
