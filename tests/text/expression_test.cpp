// The expression evaluator: the table of texts, the parser's state after an
// evaluation, the stack limit, the decimal separator, the extended range and
// the exactness of number conversion.
#include "text/expression.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "testutil.h"
#include "text/number_format.h"

using namespace tamboril;

namespace {

std::string FailMessage(const std::string& text) {
  return "Error: no se puede evaluar \"" + text + "\" a un n\xFAmero real";
}

// Makes `sep` the user's decimal separator for the object's life.
class UserSeparator {
 public:
  explicit UserSeparator(char sep) : old_(FormatSettings()) {
    TFormatSettings s = old_;
    s.DecimalSeparator = sep;
    s.ThousandSeparator = sep == ',' ? '.' : ',';
    SaveUserFormats(s);
  }
  ~UserSeparator() { SaveUserFormats(old_); }

 private:
  TFormatSettings old_;
};

struct TextCase {
  const char* name;  // what the row tests, the name of its test
  const char* text;
  bool fails;
  double value;
  bool approx;  // the value is irrational: compare within a few ulps
};
// Shown as its text when a row fails.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }


const TextCase kTexts[] = {
    {"NegativeExponent", "2.5E-3", false, 0.0025, false},
    {"LowerCaseExponent", "1e5", false, 100000, false},
    {"FractionWithExponent", "1.5e3", false, 1500, false},
    {"SignedExponent", "1E+3", false, 1000, false},
    {"NoLeadingDigit", ".5", false, 0.5, false},
    {"ExponentWithoutDigits", "1E", true, 0, false},
    {"ExponentSignWithoutDigits", "1E-", true, 0, false},
    {"ExponentOverflows", "1E12345", true, 0, false},
    {"FractionalExponent", "1e2.5", true, 0, false},
    {"PowerOfNegativeExponent", "2^-1", false, 0.5, false},
    {"PowerIsRightAssociative", "2^3^2", false, 512, false},
    {"PowerOfFraction", "2^0.5", false, 1.4142135623730951, true},
    {"PowerOfNegatedBase", "-2^2", true, 0, false},
    {"PowerOfNegativeBase", "(-3)^2", true, 0, false},
    {"PowerOfZero", "0^1", true, 0, false},
    {"MinusNegative", "1--2", false, 3, false},
    {"TimesNegative", "2*-3", false, -6, false},
    {"NegativeTimesNegative", "-2*-3", false, 6, false},
    {"DoubleNegation", "--2", true, 0, false},
    {"UnaryPlus", "+2", true, 0, false},
    {"NegatedParenthesis", "-(2)", false, -2, false},
    {"NegatedFunction", "-SQRT(4)", false, -2, false},
    {"LowerCaseFunction", "sqrt(4)", false, 2, false},
    {"MixedCaseFunction", "Abs(-1)", false, 1, false},
    {"FunctionWithoutParenthesis", "SQRT 4", true, 0, false},
    {"FunctionNameRunIntoNumber", "SQRT2", true, 0, false},
    {"RoundHalfToEvenDown", "ROUND(2.5)", false, 2, false},
    {"RoundHalfToEvenUp", "ROUND(3.5)", false, 4, false},
    {"RoundNegativeHalfToEven", "ROUND(-2.5)", false, -2, false},
    {"TruncTowardsZero", "TRUNC(-2.7)", false, -2, false},
    {"RoundBeyondInteger", "ROUND(2E9)", true, 0, false},
    {"MinusIsLeftAssociative", "3-2-1", false, 0, false},
    {"DivisionIsLeftAssociative", "8/4/2", false, 1, false},
    {"ProductBeforeSum", "2+3*4", false, 14, false},
    {"BlanksAndParentheses", "3 * (2 + 1)", false, 9, false},
    {"Pi", "ATAN(1)*4", false, 3.14159265358979323846, true},
    {"DivisionByZero", "1/0", true, 0, false},
    {"LogarithmOfZero", "LN(0)", true, 0, false},
    {"TwoNumbers", "1 2", true, 0, false},
    {"TwoParentheses", "(1)(2)", true, 0, false},
    {"UnknownCharacter", "!", true, 0, false},
    {"UnknownOperand", "1+!", true, 0, false},
    {"UnknownSuffix", "1!", true, 0, false},
    {"LonePoint", ".", true, 0, false},
    {"PointAsOperand", ".+1", true, 0, false},
    {"PointAsSecondOperand", "2+.", true, 0, false},
    {"CommaAsDecimalSeparator", "1,5", true, 0, false},
    {"Empty", "", true, 0, false},
    {"Blank", " ", true, 0, false},
};

class EvalTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(EvalTextTest, ValueOrFailure) {
  const TextCase& c = GetParam();
  if (c.fails) {
    EXPECT_THROW_MSG(EvalToReal(c.text), EConvertError, FailMessage(c.text));
  } else if (c.approx) {
    EXPECT_DOUBLE_EQ(EvalToReal(c.text), c.value) << c.text;
  } else {
    EXPECT_EQ(EvalToReal(c.text), c.value) << c.text;
  }
}

// Each row's test is named by what the row tests.
INSTANTIATE_TEST_SUITE_P(Table, EvalTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(EvalToReal, FailureIsAConversionError) {
  EXPECT_THROW(EvalToReal("1/0"), EConvertError);
  EXPECT_THROW(EvalToReal("x"), EConvertError);
}

// Functions at and beyond the limits of their arguments, and further
// failing texts (TAB, names, unbalanced parentheses, domains).
TEST(EvalToReal, FunctionRangesAndDomains) {
  struct Case {
    const char* text;
    bool fails;
    double value;
  };
  const Case cases[] = {
      {"EXP(0)", false, 1},
      {"EXP(-11356)", false, 0},  // far below the double range: 0
      {"EXP(11357)", true, 0},
      {"EXP(-11357)", true, 0},
      {"LN(1)", false, 0},
      {"LN(-1)", true, 0},
      {"SQRT(0)", false, 0},
      {"SQRT(-1)", true, 0},
      {"SQRT(-0.0001)", true, 0},
      {"COS(0)", false, 1},
      {"SIN(0)", false, 0},
      {"COS(9E18)*0", false, 0},
      {"SIN(-9E18)*0", false, 0},
      {"COS(1E19)", true, 0},
      {"SIN(-1E19)", true, 0},
      {"ROUND(1E9)", false, 1E9},
      {"ROUND(-1E9)", false, -1E9},
      {"ROUND(1000000001)", true, 0},
      {"ROUND(0.5)", false, 0},
      {"ROUND(1.5)", false, 2},
      {"ROUND(2.5000001)", false, 3},
      {"TRUNC(2.9)", false, 2},
      {"TRUNC(1E9)", false, 1E9},
      {"TRUNC(-1000000001)", true, 0},
      {"SQR(-3)", false, 9},
      {"SQR(1E2466)/1E4900", false, 1E32},  // extended range inside
      {"SQR(1E2466*1.0001)", true, 0},
      {"ABS(-2.5)", false, 2.5},
      {"ATAN(0)", false, 0},
      {"2^(-1)", false, 0.5},
      {"1^5", false, 1},
      {"10^11356", true, 0},     // y ln x beyond 11356
      {"(-8)^(1/3)", true, 0},   // base not positive
      {"1E4000/1E3990", false, 1E10},
      {"1\t+1", true, 0},
      {"\t1", true, 0},
      {"1_0", true, 0},
      {"PI", true, 0},
      {"SQRTX(4)", true, 0},
      {"SQRT(4", true, 0},
      {"(2))", true, 0},
      {"SQRT()", true, 0},
      {"1..2", true, 0},
      {"1.2.3", true, 0},
      {"1.", false, 1},
      {"0.E5", false, 0},
      {"1*", true, 0},
      {"()", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.fails)
      EXPECT_THROW_MSG(EvalToReal(c.text), EConvertError, FailMessage(c.text));
    else
      EXPECT_DOUBLE_EQ(EvalToReal(c.text), c.value);
  }
}

TEST(EvalToReal, TwelveNestedParenthesesFitThirteenOverflow) {
  const std::string twelve = std::string(12, '(') + "7" + std::string(12, ')');
  EXPECT_EQ(EvalToReal(twelve), 7);
  // A unary minus takes one more entry: eleven pairs are the most then.
  EXPECT_EQ(EvalToReal("-" + std::string(11, '(') + "7" + std::string(11, ')')), -7);
  const std::string thirteen = std::string(13, '(') + "7" + std::string(13, ')');
  EXPECT_THROW_MSG(EvalToReal(thirteen), EConvertError, FailMessage(thirteen));
  TMathParser p;
  p.Expression = thirteen;
  p.Evaluate();
  EXPECT_TRUE(p.Failed);
  EXPECT_EQ(p.SyntaxErrorCode, 1);
}

TEST(EvalToReal, DecimalSeparatorFollowsTheFormatState) {
  {
    UserSeparator comma(',');
    EXPECT_EQ(EvalToReal("1,5"), 1.5);
    EXPECT_EQ(EvalToReal(",25*2"), 0.5);
    EXPECT_EQ(EvalToReal("2,5E-3"), 0.0025);
    EXPECT_THROW_MSG(EvalToReal("1.5"), EConvertError, FailMessage("1.5"));
    EXPECT_THROW_MSG(EvalToReal(","), EConvertError, FailMessage(","));
    EXPECT_THROW_MSG(EvalToReal("1,5,5"), EConvertError, FailMessage("1,5,5"));
    // Many digits take the other conversion path: the separator holds too.
    EXPECT_EQ(EvalToReal("0,1000000000000000000000000000001"), 0.1);
    {
      TStandardFormatsScope standard;
      EXPECT_EQ(EvalToReal("1.5"), 1.5);
      EXPECT_THROW_MSG(EvalToReal("1,5"), EConvertError, FailMessage("1,5"));
    }
    EXPECT_EQ(EvalToReal("1,5"), 1.5);
  }
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(EvalToReal("1.5"), 1.5);
}

// The decimal text rounded once to the extended type, then to double,
// as the library's exact conversion gives it, on both conversion paths
// (up to 19 digits with a small exponent, and the rest).
TEST(EvalToReal, NumberConversionIsExact) {
  uint64_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  for (int i = 0; i < 4000; ++i) {
    std::string t;
    const int intDigits = static_cast<int>(next() % 12);
    const int fracDigits = static_cast<int>(next() % 25);
    for (int k = 0; k < intDigits; ++k) t += static_cast<char>('0' + next() % 10);
    if (fracDigits > 0 || intDigits == 0) {
      t += '.';
      for (int k = 0; k < fracDigits || (intDigits == 0 && k == 0); ++k) t += static_cast<char>('0' + next() % 10);
    }
    if (next() % 2) {
      t += (next() % 2) ? "E-" : "E";
      t += std::to_string(next() % 320);
    }
    long double ref = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), ref);
    ASSERT_EQ(r.ec, std::errc()) << t;
    if (std::fabs(ref) > 1e300L) continue;
    EXPECT_EQ(EvalToReal(t), static_cast<double>(ref)) << t;
  }
  EXPECT_EQ(EvalToReal("123456789012345678901234567890"), 123456789012345678901234567890.0);
  EXPECT_EQ(EvalToReal("0.000000000000000000000000000000000001"), 1E-36);
  EXPECT_EQ(EvalToReal("1E-4000*1E4000"), 1);
  EXPECT_EQ(EvalToReal("1E-400"), 0);  // in the extended range, below double's
}

// EvalToReal takes plain numbers past the parser; the parser on its own
// gives the same value or the same failure.
TEST(EvalToReal, PlainNumbersAgreeWithTheParser) {
  const char* texts[] = {"168", " -2.5E-3 ", "-0", "1E12345", "  .5", "-.5", "1E", "1E-", "- 5", "-1,5", "--1",
                         "-", ".", "1.", "  1e+0012", "12345678901234567890123", "-1e-4000", "007", "0.0",
                         "1E5000", "1 ", " 1", "1e2.5", "-9.99e4931", "1\t"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    TMathParser p;
    p.Expression = t;
    p.Evaluate();
    if (p.Failed) {
      EXPECT_THROW_MSG(EvalToReal(t), EConvertError, FailMessage(t));
    } else if (std::fabs(p.Value) > 1.8e308L) {
      EXPECT_THROW(EvalToReal(t), EMathError);
    } else {
      const double v = EvalToReal(t);
      EXPECT_EQ(v, static_cast<double>(p.Value));
      EXPECT_EQ(std::signbit(v), std::signbit(p.Value));
    }
  }
}

TEST(EvalToReal, OverflowIsAFloatingPointError) {
  ClearFloatingPoint();
  EXPECT_THROW_MSG(EvalToReal("1E400"), EMathError, "Floating point overflow");
  EXPECT_THROW_MSG(EvalToReal("1E4000*1E4000"), EMathError, "Floating point overflow");
  EXPECT_THROW_MSG(EvalToReal("1E4000*1E4000/0"), EMathError, "Floating point overflow");
  EXPECT_THROW_MSG(EvalToReal("1E2466*1E2466*1E2466"), EMathError, "Floating point overflow");
  EXPECT_THROW_MSG(EvalToReal("1E4900^3"), EConvertError, FailMessage("1E4900^3"));  // y ln x beyond 11356
  EXPECT_THROW(EvalToReal("SQR(1E2466)"), EMathError);  // fine in extended, not in double
  EXPECT_EQ(EvalToReal("1.7976931348623157E308"), 1.7976931348623157E308);
  // A number beyond the extended range is no number; the conversion leaves
  // no floating-point flag behind.
  EXPECT_THROW_MSG(EvalToReal("1E5000"), EConvertError, FailMessage("1E5000"));
  EXPECT_NO_THROW(CheckFloatingPoint());
  EXPECT_EQ(EvalToReal("1E-5000"), 0);
  EXPECT_NO_THROW(CheckFloatingPoint());
}

TEST(EvalToReal, ScanningPast65535IsARangeError) {
  // The last character at position 65,534: the position after it fits.
  EXPECT_EQ(EvalToReal(std::string(65533, ' ') + "1"), 1);
  EXPECT_THROW_MSG(EvalToReal(std::string(65534, ' ') + "1"), ERangeError, "Range check error");
  EXPECT_THROW(EvalToReal(std::string(70000, ' ')), ERangeError);
  EXPECT_THROW(EvalToReal("1+0." + std::string(70000, '0')), ERangeError);
  // An error met before that point ends the evaluation first.
  const std::string early = "1 2" + std::string(70000, ' ');
  EXPECT_THROW_MSG(EvalToReal(early), EConvertError, FailMessage(early));
}

// The parser's own fields after an evaluation.
TEST(TMathParser, StateAfterEvaluate) {
  struct Case {
    const char* text;
    int code;          // SyntaxErrorCode
    bool domain;       // DomainError
    int position;      // ScanPosition
  };
  const Case cases[] = {
      {"1+2", 0, false, 4},
      {"", 3, false, 1},
      {"+2", 3, false, 1},
      {"1 2", 4, false, 3},
      {"2+abc", 3, false, 6},   // the name is consumed, the bad token has length 0
      {"SQRT 4", 5, false, 6},
      {"(1+2", 6, false, 5},
      {"(1 2", 6, false, 4},
      {"1E+", 7, true, 2},
      {"1/0", 0, true, 4},
      {"LN(-1)+1", 0, true, 9},  // a domain error does not stop the parse
      {"!", 0, true, 1},
      {"1\t", 4, false, 2},
  };
  TMathParser p;
  EXPECT_EQ(p.Expression, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    p.Expression = c.text;
    p.Evaluate();
    EXPECT_EQ(p.SyntaxErrorCode, c.code);
    EXPECT_EQ(p.DomainError, c.domain);
    EXPECT_EQ(p.ScanPosition, c.position);
    EXPECT_EQ(p.Failed, c.code != 0 || c.domain);
    if (p.Failed) {
      EXPECT_EQ(p.Value, 0);
    }
  }
  // Evaluate starts afresh, and the value keeps the extended precision.
  p.Expression = "1/3";
  p.Evaluate();
  EXPECT_FALSE(p.Failed);
  EXPECT_EQ(p.Value, 1.0L / 3.0L);
  EXPECT_NE(p.Value, static_cast<long double>(1.0 / 3.0));
}

TEST(TMathParser, GotoStateTable) {
  struct Case {
    int production;
    int state;
    int next;  // 0 when the pair is undefined
  };
  const Case cases[] = {
      {1, 0, 1},   {2, 9, 19},  {3, 20, 28}, {3, 12, 0}, {4, 0, 2},   {5, 9, 2},   {6, 20, 2},
      {4, 12, 21}, {6, 13, 22}, {6, 14, 0},  {7, 13, 3}, {8, 14, 23}, {8, 15, 24}, {7, 16, 25},
      {8, 5, 0},   {9, 16, 4},  {10, 12, 4}, {10, 5, 0}, {12, 5, 17}, {12, 20, 6}, {11, 1, 0},
      {15, 5, 8},  {16, 14, 8}, {13, 0, 8},  {14, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.production << " " << c.state);
    if (c.next) {
      EXPECT_EQ(TMathParser::GotoState(c.production, static_cast<uint8_t>(c.state)), c.next);
    } else {
      const int group = c.production <= 3 ? 1 : c.production <= 6 ? 2 : c.production <= 8 ? 3
                        : c.production <= 10 ? 4 : c.production <= 12 ? 5 : 6;
      EXPECT_THROW_MSG(TMathParser::GotoState(c.production, static_cast<uint8_t>(c.state)), Exception,
                       "uevaluador.GotoState INDEFINIDO " + std::to_string(group));
    }
  }
}

}  // namespace
