// Fuzz target of the expression evaluator. Every input either gives a
// finite value or fails with one of the system's errors:
//   * EConvertError with the evaluator's message quoting the text,
//   * ERangeError for a text that reaches position 65,535,
//   * EMathError "Floating point overflow".
// The same text with "." and "," exchanged, evaluated with "," as the
// decimal separator, must give the same outcome; and an evaluation leaves
// no floating-point error flag raised. The parser used directly agrees
// with EvalToReal. Anything else aborts.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "text/number_format.h"
#include "text/expression.h"

namespace {

using namespace tamboril;

enum class Outcome { Value, Convert, Range, Overflow };

struct Result {
  Outcome outcome;
  double value;
};

Result Evaluate(std::string_view text) {
  ClearFloatingPoint();
  try {
    const double v = EvalToReal(text);
    if (!std::isfinite(v)) std::abort();
    if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) std::abort();
    return {Outcome::Value, v};
  } catch (const EConvertError& e) {
    const std::string expected = "Error: no se puede evaluar \"" + std::string(text) + "\" a un n\xFAmero real";
    // what() ends at the first NUL byte of the text.
    if (std::strcmp(expected.c_str(), e.what()) != 0) std::abort();
    if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) std::abort();
    return {Outcome::Convert, 0};
  } catch (const ERangeError&) {
    if (text.size() < 65535) std::abort();
    return {Outcome::Range, 0};
  } catch (const EMathError& e) {
    if (std::strcmp(e.what(), kMsgOverflow) != 0) std::abort();
    return {Outcome::Overflow, 0};
  } catch (...) {
    std::abort();
  }
}

// The parser on its own must agree with EvalToReal, which takes plain
// numbers past it.
void CompareWithParser(std::string_view text, const Result& r) {
  if (r.outcome == Outcome::Range) return;
  TMathParser parser;
  try {
    parser.Evaluate(text);
  } catch (const EMathError&) {
    ClearFloatingPoint();
    if (r.outcome != Outcome::Overflow) std::abort();
    return;
  } catch (...) {
    std::abort();
  }
  if (parser.Failed) {
    if (r.outcome != Outcome::Convert) std::abort();
  } else if (r.outcome == Outcome::Value) {
    if (!(static_cast<double>(parser.Value) == r.value)) std::abort();
  } else if (r.outcome != Outcome::Overflow) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = '.';
    SaveUserFormats(comma);
    return true;
  }();
  (void)init;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  PushStandardFormats();  // "." as the decimal separator
  const Result dot = Evaluate(text);
  CompareWithParser(text, dot);
  PopStandardFormats();

  std::string swapped(text);
  for (char& c : swapped) c = c == '.' ? ',' : c == ',' ? '.' : c;
  const Result comma = Evaluate(swapped);  // the user's ","
  if (dot.outcome != comma.outcome) std::abort();
  if (dot.outcome == Outcome::Value && !(dot.value == comma.value)) std::abort();
  return 0;
}
