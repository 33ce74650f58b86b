// The expression evaluator: scanner, parse table, GotoState and the
// reductions that compute the value in 80-bit extended precision.
#include "text/expression.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "text/tokens.h"
#include "text/number_format.h"

namespace tamboril {

namespace {

using TK = TMathParser::TTokenKind;

constexpr const char* kFunctionNames[] = {"ABS", "ATAN", "COS", "EXP", "LN", "ROUND", "SIN", "SQRT", "SQR", "TRUNC"};

// Limits of the functions' arguments and of the power's exponent.
constexpr long double kMaxExpArg = 11356.0L;
constexpr long double kMaxTrigArg = 9E18L;
constexpr long double kMaxRoundArg = 1E9L;
constexpr long double kMaxSqrArg = 1E2466L;

// 10^k for k = 0..27: all exact in the 64-bit mantissa of the extended type.
constexpr long double kPow10[] = {1E0L,  1E1L,  1E2L,  1E3L,  1E4L,  1E5L,  1E6L,  1E7L,  1E8L,  1E9L,
                                  1E10L, 1E11L, 1E12L, 1E13L, 1E14L, 1E15L, 1E16L, 1E17L, 1E18L, 1E19L,
                                  1E20L, 1E21L, 1E22L, 1E23L, 1E24L, 1E25L, 1E26L, 1E27L};
constexpr int kMaxExactPow10 = 27;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsOperandState(uint8_t s) {
  return s == 0 || s == 9 || s == 12 || s == 13 || s == 14 || s == 15 || s == 16 || s == 20;
}

// An operation whose finite operands gave a non-finite result overflowed.
[[noreturn]] void RaiseOverflow() {
  ClearFloatingPoint();
  throw EMathError(kMsgOverflow);
}
long double Checked(long double v) {
  if (!std::isfinite(v)) RaiseOverflow();
  return v;
}

// Nearest integer, halves to the even neighbour (|x| <= 1E9, so exact).
long double RoundHalfEven(long double x) {
  long double f = std::floor(x);
  const long double d = x - f;
  if (d > 0.5L || (d == 0.5L && std::fmod(f, 2.0L) != 0)) f += 1;
  return f;
}

// Converts the number text [b, e): digits with at most one separator `sep`,
// then optionally "E", a sign and up to 4 digits. Exact: the decimal value
// rounded once to the extended type. False when the exponent has no digit
// or the value exceeds the extended range; a value below it gives 0.
bool ConvertNumber(const char* b, const char* e, char sep, long double& out) {
  const char* p = b;
  uint64_t mant = 0;
  int digits = 0;          // significant digits in mant
  int pendingZeros = 0;    // zeros after the last non-zero digit, not yet in mant
  int64_t dexp = 0;        // value = mant * 10^(dexp + pendingZeros)
  bool fits = true;        // every significant digit is in mant
  int64_t magnitude = 0;   // decimal exponent of the first significant digit + 1
  bool seenSig = false;
  bool afterSep = false;
  for (; p < e && (IsDigit(*p) || *p == sep); ++p) {
    if (*p == sep) {
      afterSep = true;
      continue;
    }
    const int d = *p - '0';
    if (afterSep) --dexp;
    if (!seenSig && d == 0) {
      if (afterSep) --magnitude;
      continue;
    }
    if (!seenSig) seenSig = true;
    if (!afterSep) ++magnitude;
    if (d == 0) {
      ++pendingZeros;
      continue;
    }
    if (digits + pendingZeros + 1 > 19) {
      fits = false;
      continue;
    }
    for (int k = 0; k < pendingZeros; ++k) mant *= 10;
    digits += pendingZeros + 1;
    pendingZeros = 0;
    mant = mant * 10 + static_cast<uint64_t>(d);
  }
  // While every digit fits, the digits left out of mant are trailing zeros.
  if (fits) {
    dexp += pendingZeros;
  }
  int64_t exp10 = 0;
  if (p < e && (*p == 'E' || *p == 'e')) {
    ++p;
    bool neg = false;
    if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
    if (p == e) return false;  // "1E" or "1E-": no exponent digits
    for (; p < e; ++p) exp10 = exp10 * 10 + (*p - '0');
    if (neg) exp10 = -exp10;
  }
  if (!seenSig) {
    out = 0;
    return true;
  }
  if (fits) {
    const int64_t k = dexp + exp10;
    if (k >= 0 && k <= kMaxExactPow10) {
      out = static_cast<long double>(mant) * kPow10[k];
      return true;
    }
    if (k < 0 && k >= -kMaxExactPow10) {
      out = static_cast<long double>(mant) / kPow10[-k];
      return true;
    }
  }
  // Many digits or a large exponent: the library's exact conversion on a
  // copy in the plain syntax, with the caller's floating-point flags kept.
  std::string plain;
  plain.reserve(static_cast<size_t>(e - b) + 1);
  for (const char* q = b; q < e; ++q) plain += (*q == sep) ? '.' : *q;
  std::fexcept_t flags;
  std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
  long double v = 0;
  const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitude + exp10 <= 0) {  // below the extended range: underflow gives 0
      out = 0;
      return true;
    }
    return false;
  }
  if (r.ec != std::errc() || r.ptr != plain.data() + plain.size()) return false;
  out = v;
  return true;
}

}  // namespace

void TMathParser::Advance(size_t n) {
  // Positions are 16-bit: moving past 65,535 is a range error.
  if (ScanPosition + n > 65535u) throw ERangeError();
  ScanPosition = static_cast<uint16_t>(ScanPosition + n);
}

void TMathParser::Push(const TTokenRec& token) {
  if (StackTop >= kStackSize) {
    SyntaxErrorCode = 1;
    return;
  }
  Stack[StackTop++] = token;
}

// Scans a number starting at index `start` of the text (0-based). Returns
// false (and marks the failure) when the collected text is no number.
bool TMathParser::ScanNumber(size_t start) {
  const size_t n = text_.size();
  size_t i = start;
  bool sepSeen = false;
  while (i < n && (IsDigit(text_[i]) || (text_[i] == sep_ && !sepSeen))) {
    if (text_[i] == sep_) sepSeen = true;
    ++i;
  }
  if (i - start == 1 && text_[start] == sep_) {  // the separator alone
    TokenType = TK::Bad;
    return true;
  }
  if (i < n && (text_[i] == 'E' || text_[i] == 'e')) {
    ++i;
    if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
    for (int k = 0; k < 4 && i < n && IsDigit(text_[i]); ++k) ++i;
  }
  long double v;
  if (!ConvertNumber(text_.data() + start, text_.data() + i, sep_, v)) {
    DomainError = true;
    SyntaxErrorCode = 7;
    Advance(1);
    TokenType = TK::ErrorMark;
    return false;
  }
  CurrToken.Value = v;
  Advance(i - start);
  TokenType = TK::Num;
  return true;
}

TMathParser::TTokenKind TMathParser::NextToken() {
  const size_t n = text_.size();
  while (ScanPosition <= n && text_[ScanPosition - 1] == ' ') Advance(1);
  const uint16_t tokenStart = ScanPosition;
  TokenLen = 0;
  if (ScanPosition > n) return TokenType = TK::EndOfText;
  const size_t i = ScanPosition - 1;
  const char c = Upper(text_[i]);
  if (c == '!') return TokenType = TK::ErrorMark;
  if (IsDigit(c) || c == sep_) {
    if (!ScanNumber(i)) return TokenType;
    if (TokenType == TK::Num) TokenLen = static_cast<uint16_t>(ScanPosition - tokenStart);
    return TokenType;
  }
  if (IsLetter(c)) {
    size_t j = i;
    while (j < n && (IsLetter(text_[j]) || IsDigit(text_[j]) || text_[j] == '_')) ++j;
    const size_t len = j - i;
    Advance(len);
    if (len <= 5) {
      char name[6] = {};
      for (size_t k = 0; k < len; ++k) name[k] = Upper(text_[i + k]);
      for (const char* f : kFunctionNames)
        if (std::strcmp(name, f) == 0) {
          std::memcpy(CurrToken.FuncName, name, sizeof name);
          TokenLen = static_cast<uint16_t>(ScanPosition - tokenStart);
          return TokenType = TK::Func;
        }
    }
    return TokenType = TK::Bad;
  }
  TK kind;
  switch (c) {
    case '+': kind = TK::Plus; break;
    case '-': kind = TK::Minus; break;
    case '*': kind = TK::Times; break;
    case '/': kind = TK::Divide; break;
    case '^': kind = TK::Expo; break;
    case '(': kind = TK::OParen; break;
    case ')': kind = TK::CParen; break;
    default: return TokenType = TK::Bad;  // TAB, "_", anything else: the position stays
  }
  Advance(1);
  TokenLen = 1;
  return TokenType = kind;
}

uint8_t TMathParser::GotoState(int production, uint8_t state) {
  const bool operandOrSign = state == 0 || state == 9 || state == 20 || (state >= 12 && state <= 16);
  if (production >= 1 && production <= 3) {
    if (state == 0) return 1;
    if (state == 9) return 19;
    if (state == 20) return 28;
    throw Exception("uevaluador.GotoState INDEFINIDO 1");
  }
  if (production >= 4 && production <= 6) {
    if (state == 0 || state == 9 || state == 20) return 2;
    if (state == 12) return 21;
    if (state == 13) return 22;
    throw Exception("uevaluador.GotoState INDEFINIDO 2");
  }
  if (production >= 7 && production <= 8) {
    if (state == 0 || state == 9 || state == 12 || state == 13 || state == 20) return 3;
    if (state == 14) return 23;
    if (state == 15) return 24;
    if (state == 16) return 25;
    throw Exception("uevaluador.GotoState INDEFINIDO 3");
  }
  if (production >= 9 && production <= 10) {
    if (operandOrSign) return 4;
    throw Exception("uevaluador.GotoState INDEFINIDO 4");
  }
  if (production >= 11 && production <= 12) {
    if (operandOrSign) return 6;
    if (state == 5) return 17;
    throw Exception("uevaluador.GotoState INDEFINIDO 5");
  }
  if (production >= 13 && production <= 16) {
    if (operandOrSign || state == 5) return 8;
    throw Exception("uevaluador.GotoState INDEFINIDO 6");
  }
  throw Exception("Invalid reduction");
}

void TMathParser::Shift(uint8_t state) {
  CurrToken.State = state;
  Push(CurrToken);
  if (SyntaxErrorCode == 0) NextToken();
}

void TMathParser::SetError(uint8_t code) {
  SyntaxErrorCode = code;
  ScanPosition = static_cast<uint16_t>(ScanPosition - TokenLen);
}

// Pops the right side of `production` (working on the stack entries in
// place rather than copying them out), computes the left side's value into
// the current token, and pushes it with the state GotoState gives.
void TMathParser::Reduce(int production) {
  int pops;
  switch (production) {
    case 1: case 2: case 4: case 5: case 7: case 14: pops = 3; break;
    case 9: pops = 2; break;
    case 16: pops = 4; break;
    case 3: case 6: case 8: case 10: case 12: case 15: pops = 1; break;
    default: throw Exception("Invalid reduction");
  }
  if (StackTop <= pops) throw Exception("Invalid reduction");
  // rhs[0] is the deepest entry of the right side.
  const TTokenRec* rhs = &Stack[StackTop - pops];
  long double v = 0;
  switch (production) {
    case 1: v = Checked(rhs[0].Value + rhs[2].Value); break;
    case 2: v = Checked(rhs[0].Value - rhs[2].Value); break;
    case 4: v = Checked(rhs[0].Value * rhs[2].Value); break;
    case 5:
      if (rhs[2].Value == 0) DomainError = true;
      else v = Checked(rhs[0].Value / rhs[2].Value);
      break;
    case 7: {
      const long double x = rhs[0].Value, y = rhs[2].Value;
      if (!(x > 0)) {
        DomainError = true;
        break;
      }
      const long double t = Checked(y * std::log(x));
      if (!(t >= -kMaxExpArg && t <= kMaxExpArg)) DomainError = true;
      else v = std::exp(t);
      break;
    }
    case 9: v = -rhs[1].Value; break;
    case 14: v = rhs[1].Value; break;
    case 16: {
      const long double x = rhs[2].Value;
      const std::string_view name(rhs[0].FuncName);
      const auto inRange = [&](long double lo, long double hi) {
        if (x >= lo && x <= hi) return true;
        DomainError = true;
        return false;
      };
      if (name == "ABS") v = std::fabs(x);
      else if (name == "ATAN") v = std::atan(x);
      else if (name == "COS") { if (inRange(-kMaxTrigArg, kMaxTrigArg)) v = std::cos(x); }
      else if (name == "EXP") { if (inRange(-kMaxExpArg, kMaxExpArg)) v = std::exp(x); }
      else if (name == "LN") { if (x > 0) v = std::log(x); else DomainError = true; }
      else if (name == "ROUND") { if (inRange(-kMaxRoundArg, kMaxRoundArg)) v = RoundHalfEven(x); }
      else if (name == "SIN") { if (inRange(-kMaxTrigArg, kMaxTrigArg)) v = std::sin(x); }
      else if (name == "SQRT") { if (x >= 0) v = std::sqrt(x); else DomainError = true; }
      else if (name == "SQR") { if (inRange(-kMaxSqrArg, kMaxSqrArg)) v = x * x; }
      else if (name == "TRUNC") { if (inRange(-kMaxRoundArg, kMaxRoundArg)) v = std::trunc(x); }
      else throw Exception("Invalid reduction");
      break;
    }
    default: v = rhs[0].Value; break;  // one entry: the value passes up
  }
  StackTop = static_cast<uint8_t>(StackTop - pops);
  CurrToken.Value = v;
  CurrToken.State = GotoState(production, Stack[StackTop - 1].State);
  TTokenRec& top = Stack[StackTop++];
  top.Value = v;
  top.State = CurrToken.State;
}

void TMathParser::Evaluate() { Evaluate(Expression); }

void TMathParser::Evaluate(std::string_view text) {
  text_ = text;
  sep_ = FormatSettings().DecimalSeparator;
  ScanPosition = 1;
  StackTop = 0;
  SyntaxErrorCode = 0;
  DomainError = false;
  Failed = false;
  Value = 0;
  TokenLen = 0;
  CurrToken = TTokenRec();
  Push(CurrToken);
  NextToken();
  bool accepted = false;
  while (!accepted && SyntaxErrorCode == 0) {
    const uint8_t state = Stack[StackTop - 1].State;
    const TK t = TokenType;
    if (IsOperandState(state)) {
      switch (t) {
        case TK::Num: Shift(10); break;
        case TK::Func: Shift(11); break;
        case TK::Minus: Shift(5); break;
        case TK::OParen: Shift(9); break;
        case TK::ErrorMark: DomainError = true; accepted = true; break;
        default: SetError(3); break;
      }
      continue;
    }
    switch (state) {
      case 1:
        if (t == TK::EndOfText) accepted = true;
        else if (t == TK::Plus) Shift(12);
        else if (t == TK::Minus) Shift(13);
        else SetError(4);
        break;
      case 2:
        if (t == TK::Times) Shift(14);
        else if (t == TK::Divide) Shift(15);
        else Reduce(3);
        break;
      case 3: Reduce(6); break;
      case 4:
        if (t == TK::Expo) Shift(16);
        else Reduce(8);
        break;
      case 5:
        if (t == TK::Num) Shift(10);
        else if (t == TK::Func) Shift(11);
        else if (t == TK::OParen) Shift(9);
        else SetError(3);
        break;
      case 6: Reduce(10); break;
      case 7: Reduce(13); break;
      case 8: Reduce(12); break;
      case 10: Reduce(15); break;
      case 11:
        if (t == TK::OParen) Shift(20);
        else SetError(5);
        break;
      case 17: Reduce(9); break;
      case 19:
      case 28:
        if (t == TK::Plus) Shift(12);
        else if (t == TK::Minus) Shift(13);
        else if (t == TK::CParen) Shift(state == 19 ? 27 : 29);
        else SetError(6);
        break;
      case 21:
      case 22:
        if (t == TK::Times) Shift(14);
        else if (t == TK::Divide) Shift(15);
        else Reduce(state == 21 ? 1 : 2);
        break;
      case 23: Reduce(4); break;
      case 24: Reduce(5); break;
      case 25: Reduce(7); break;
      case 26: Reduce(11); break;
      case 27: Reduce(14); break;
      case 29: Reduce(16); break;
      default: throw Exception("Bad token state");  // 18 and states never entered
    }
  }
  if (DomainError || SyntaxErrorCode != 0) {
    Failed = true;
    Value = 0;
  } else {
    Value = Stack[StackTop - 1].Value;
  }
}

namespace {

// The value of a text that is one number, optionally negated and between
// blanks, exactly as the parser computes it: the same collection of the
// number and the same conversion. False for anything else (the parser then
// decides), so plain numbers, the bulk of what files hold, skip the parse.
bool PlainNumber(std::string_view text, char sep, long double& value) {
  const size_t n = text.size();
  if (n >= 65535) return false;  // the parser checks the positions
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  const bool negative = i < n && text[i] == '-';
  if (negative) ++i;
  const size_t start = i;
  bool sepSeen = false;
  while (i < n && (IsDigit(text[i]) || (text[i] == sep && !sepSeen))) {
    if (text[i] == sep) sepSeen = true;
    ++i;
  }
  if (i == start || (i - start == 1 && text[start] == sep)) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    for (int k = 0; k < 4 && i < n && IsDigit(text[i]); ++k) ++i;
  }
  const size_t end = i;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  if (!ConvertNumber(text.data() + start, text.data() + end, sep, value)) return false;
  if (negative) value = -value;
  return true;
}

}  // namespace

double EvalToReal(std::string_view text) {
  long double value;
  if (!PlainNumber(text, FormatSettings().DecimalSeparator, value)) {
    TMathParser parser;
    parser.Evaluate(text);
    if (parser.Failed)
      throw EConvertError("Error: no se puede evaluar \"" + std::string(text) + "\" a un n\xFAmero real");
    value = parser.Value;
  }
  // Rounded once to double; a value beyond the double range overflows
  // (the halfway point above the largest double rounds to infinity).
  if (std::fabs(value) >= 0x1p1024L - 0x1p970L) RaiseOverflow();
  return static_cast<double>(value);
}

}  // namespace tamboril
