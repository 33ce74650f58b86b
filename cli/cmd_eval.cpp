// tamboril-cli eval EXPR
#include <cstdio>

#include "cli/cli.h"
#include "text/number_format.h"
#include "text/encoding.h"
#include "text/expression.h"

namespace tamboril::cli {
namespace {

// Evaluates one expression and prints its value, converting the argument to code page 1252 for the
// evaluator and the decimal point to the user's separator for the output.
int RunEval(TCliArgs& args, TCommandContext&) {
  const auto pos = args.Positionals(1, 1);
  const double v = EvalToReal(Utf8ToCp1252(pos[0]));
  char buf[64];
  // Seventeen significant digits are enough to read back the same double, so 0.1 shows as
  // 0.10000000000000001. The longest result, with sign and exponent, takes 24 characters.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  // With a comma as separator, 2.5 is printed as 2,5, the form the user's settings expect.
  if (FormatSettings().DecimalSeparator != '.')
    for (char& c : s)
      if (c == '.') c = FormatSettings().DecimalSeparator;
  std::printf("%s\n", s.c_str());
  return 0;
}

const TCliRegistrar reg({"eval", "evaluate an expression as the program reads every real",
                         "usage: tamboril-cli [-C DIR] eval EXPR\n"
                         "\n"
                         "Prints the value of EXPR with 17 significant digits, computed by the\n"
                         "expression evaluator through which every real of a window box, a\n"
                         "series file or a model file passes: numbers (2.5E-3, .5), + - * / ^,\n"
                         "parentheses and ABS ATAN COS EXP LN ROUND SIN SQRT SQR TRUNC.\n"
                         "The decimal separator is the user's (from the locale).\n"
                         "Fails with exit status 1 and the evaluator's message.\n",
                         RunEval});

}  // namespace
}  // namespace tamboril::cli
