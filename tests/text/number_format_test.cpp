// The number and date format state, the number formatters and the display
// conversion.
#include "text/number_format.h"
#include "core/configuration.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;

namespace {

// Installs `user` as the user's settings for the object's life.
class UserFormats {
 public:
  // The initializer copies the current settings into old_ before the body replaces them. Build
  // this object only while no standard scope is open: inside one, FormatSettings() gives the
  // standard formats, and the destructor would then save those as the user's.
  explicit UserFormats(const TFormatSettings& user) : old_(FormatSettings()) { SaveUserFormats(user); }
  ~UserFormats() { SaveUserFormats(old_); }

 private:
  TFormatSettings old_;
};

// All five fields differ from the standard formats, so a check on one of them tells which settings
// are in force. DateSeparator agrees with the "/" in ShortDateFormat, so saving these settings
// leaves it unchanged even where the separator is taken from the format.
TFormatSettings SpanishUser() {
  TFormatSettings s;
  s.ThousandSeparator = '.';
  s.DecimalSeparator = ',';
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/MM/yyyy";
  s.LongDateFormat = "dd/MM/yyyy HH:mm:ss";
  return s;
}

TEST(FormatReal, TwentyTwoCharacters) {
  struct Case {
    double x;
    const char* text;
  };
  // The width is fixed: sign or blank, one digit, separator, 14 decimals, "E", exponent sign and
  // three exponent digits, 1+1+1+14+1+1+3 = 22. Rounding to 15 digits can carry into the exponent:
  // 9.999999999999999 has 16 digits and becomes 1.00000000000000E+001.
  const Case cases[] = {
      {168, " 1.68000000000000E+002"},
      {-168, "-1.68000000000000E+002"},
      {25, " 2.50000000000000E+001"},
      {-1111, "-1.11100000000000E+003"},
      {0, " 0.00000000000000E+000"},
      {1.0 / 3.0, " 3.33333333333333E-001"},
      {9.999999999999999, " 1.00000000000000E+001"},
      {1e300, " 1.00000000000000E+300"},
      {-1e-300, "-1.00000000000000E-300"},
      {5e-324, " 4.94065645841247E-324"},
      // The largest doubles are written so that they read back.
      {1.7976931348623157e308, " 1.79769313486231E+308"},
      {-1.797693134862315e308, "-1.79769313486231E+308"},
  };
  for (const Case& c : cases) {
    const std::string s = FormatReal(c.x);
    EXPECT_EQ(s, c.text);
    EXPECT_EQ(s.size(), 22u);
  }
  std::string out = "x\t";
  AppendReal(out, 168);
  EXPECT_EQ(out, "x\t 1.68000000000000E+002");
  {
    UserFormats user(SpanishUser());
    EXPECT_EQ(FormatReal(168), " 1,68000000000000E+002");
    // Declared after user, so it is destroyed first and the user's settings are in force again
    // when the UserFormats destructor runs.
    TStandardFormatsScope standard;
    EXPECT_EQ(FormatReal(168), " 1.68000000000000E+002");
  }
}

TEST(Formatters, RefuseNaNAndInfinity) {
  ClearFloatingPoint();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW_MSG(FormatReal(nan), EMathError, "Invalid floating point operation");
  EXPECT_THROW_MSG(FormatReal(inf), EMathError, "Floating point overflow");
  EXPECT_THROW_MSG(FormatReal(-inf), EMathError, "Floating point overflow");
  EXPECT_THROW(FormatFixed(nan, 8, 3), EMathError);
  EXPECT_THROW(FormatFixed(inf, 8, 3), EMathError);
  EXPECT_THROW(FormatGeneral(nan), EMathError);
  // The refusal has to come before the string is touched, or a caller building a line would be
  // left with part of a number in it.
  std::string out = "kept";
  EXPECT_THROW(AppendReal(out, inf), EMathError);
  EXPECT_EQ(out, "kept");
}

TEST(FormatFixed, RightAlignedAndWiderWhenNeeded) {
  struct Case {
    double x;
    int width, decimals;
    const char* text;
  };
  // The width is a minimum and never cuts: 1.5 with 3 decimals takes 5 characters and gets 3
  // blanks to reach 8, while 123456.79 takes 9 and overruns its width of 5.
  const Case cases[] = {
      {1.5, 8, 3, "   1.500"},
      {-12.25, 8, 3, " -12.250"},
      {123456.789, 5, 2, "123456.79"},
      {-0.0005, 8, 4, " -0.0005"},
      {7, 0, 0, "7"},
      {3.14159, 1, 2, "3.14"},
      {1e20, 3, 1, "100000000000000000000.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.x, c.width, c.decimals), c.text);
  UserFormats user(SpanishUser());
  EXPECT_EQ(FormatFixed(1.5, 6, 2), "  1,50");
}

TEST(FormatInt, PlainOrRightAligned) {
  EXPECT_EQ(FormatInt(42), "42");
  EXPECT_EQ(FormatInt(42, 5), "   42");
  EXPECT_EQ(FormatInt(-7, 3), " -7");
  EXPECT_EQ(FormatInt(123456, 3), "123456");
  // The lowest 64-bit value is written as a subtraction because 9223372036854775808 does not fit
  // in a long long before the minus sign is applied.
  EXPECT_EQ(FormatInt(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(FormatGeneral, ShortestWithinTheDigits) {
  struct Case {
    double x;
    int digits;
    const char* text;
  };
  // The second field counts significant digits, not decimals, and trailing zeros are dropped.
  // Plain notation still holds at 0.0001 but 1e-5 takes an exponent, as does 123456789012345678,
  // whose 18 digits exceed the 15 allowed. The exponent has no plus sign or padding.
  const Case cases[] = {
      {0.1, 15, "0.1"},
      {1.0 / 3.0, 15, "0.333333333333333"},
      {100, 15, "100"},
      {-2.5, 15, "-2.5"},
      {0.0001, 15, "0.0001"},
      {1e-5, 15, "1E-5"},
      {1.5e-10, 15, "1.5E-10"},
      {1e20, 15, "1E20"},
      {123456789012345678.0, 15, "1.23456789012346E17"},
      {2.0 / 3.0, 4, "0.6667"},
      {0, 15, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.x, c.digits), c.text);
  UserFormats user(SpanishUser());
  EXPECT_EQ(FormatGeneral(2.5), "2,5");
}

TEST(StandardFormats, NestingRestoresTheUserSettings) {
  UserFormats user(SpanishUser());
  // The depth is shared by the whole process, so a push left open elsewhere would spoil each check
  // below; the test stops here instead.
  ASSERT_EQ(StandardFormatsDepth(), 0);
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  PushStandardFormats();
  // Reads FormatSettings() afresh at each call, so it can be used both after the first push and
  // after the inner pop, at depth 1 each time.
  const auto check_standard = [] {
    const TFormatSettings& s = FormatSettings();
    EXPECT_EQ(s.ThousandSeparator, ' ');
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.DateSeparator, '-');
    EXPECT_EQ(s.ShortDateFormat, "yyyy-MM-dd");
    EXPECT_EQ(s.LongDateFormat, "yyyy-MM-dd HH:mm:ss");
  };
  check_standard();
  PushStandardFormats();
  EXPECT_EQ(StandardFormatsDepth(), 2);
  PopStandardFormats();
  check_standard();  // still inside the outer scope
  PopStandardFormats();
  EXPECT_EQ(StandardFormatsDepth(), 0);
  const TFormatSettings& s = FormatSettings();
  EXPECT_EQ(s.ThousandSeparator, '.');
  EXPECT_EQ(s.DecimalSeparator, ',');
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(s.LongDateFormat, "dd/MM/yyyy HH:mm:ss");
  PopStandardFormats();  // an unmatched pop leaves the counter at 0
  // A count that fell to -1 would make the next push reach only 0.
  EXPECT_EQ(StandardFormatsDepth(), 0);
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
}

TEST(StandardFormats, ScopeClosesWhenTheWorkFails) {
  UserFormats user(SpanishUser());
  try {
    TStandardFormatsScope outer;
    {
      TStandardFormatsScope inner;
      EXPECT_EQ(StandardFormatsDepth(), 2);
    }
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
    TStandardFormatsScope again;
    // At the throw, inner is already closed while outer and again are open, so unwinding must take
    // the depth from 2 to 0.
    throw std::runtime_error("fails inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(StandardFormatsDepth(), 0);
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings().DateSeparator, '/');
}

TEST(SaveUserFormats, DateSeparatorFromTheShortFormat) {
  struct Case {
    const char* shortFormat;
    char given;
    char saved;
  };
  // "/" is looked for first, then "-"; with neither in the format, the given separator stays. The
  // first three rows give a separator unlike the expected one, so merely passing it through would
  // not satisfy them.
  const Case cases[] = {
      {"dd/MM/yyyy", '.', '/'},
      {"yyyy-MM-dd", '.', '-'},
      {"dd-MM/yyyy", '.', '/'},  // "/" wins over "-"
      {"dd.MM.yyyy", '.', '.'},
      {"ddMMyyyy", '#', '#'},
  };
  for (const Case& c : cases) {
    TFormatSettings s;
    s.ShortDateFormat = c.shortFormat;
    s.DateSeparator = c.given;
    // Lives for one pass of the loop, so each row starts from the settings found before the test.
    UserFormats user(s);
    // The earlier configuration saves the user's separator unchanged.
    EXPECT_EQ(FormatSettings().DateSeparator, kConfiguration.Earlier ? c.given : c.saved) << c.shortFormat;
  }
}

TEST(ToDisplayText, Cp1252AndUtf8BecomeUtf8) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  // Bytes that form valid UTF-8 are kept, others are read as Windows-1252: \xED could lead a UTF-8
  // sequence, but the "n" after it cannot continue one. When adding rows, note that a hex escape
  // takes in all hex digits that follow, so a letter from a to f after it needs a split literal.
  const Case cases[] = {
      {"l\xEDnea", "l\xC3\xADnea"},                  // Windows-1252 "línea"
      {"l\xC3\xADnea", "l\xC3\xADnea"},              // already UTF-8
      {"n\xFAmero \x80", "n\xC3\xBAmero \xE2\x82\xAC"},  // ú and the euro sign
      {"\x81", "\xEF\xBF\xBD"},                      // undefined in 1252
      {"\xC3", "\xC3\x83"},                          // a lone lead byte is 1252
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToDisplayText(c.stored), c.shown) << c.stored;
  EXPECT_EQ(Utf8ToCp1252("l\xC3\xADnea \xE2\x82\xAC"), "l\xEDnea \x80");
  // The three bytes are one character, so they give one "?" and not three.
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");  // outside Windows-1252
}

}  // namespace
