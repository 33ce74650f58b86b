// tamboril-cli eval: the value with 17 significant digits, the evaluator's
// message on failure (shown in UTF-8) and the usage error.
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"

using testutil::RunCli;

namespace {

TEST(CliEval, PrintsTheValue) {
  struct Case {
    const char* expr;
    const char* out;
  };
  const Case cases[] = {
      {"2^0.5", "1.4142135623730951\n"},
      {"1/3", "0.33333333333333331\n"},
      {"ATAN(1)*4", "3.1415926535897931\n"},
      {"2.5E-3", "0.0025000000000000001\n"},
      {"3 * (2 + 1)", "9\n"},
      {"-2*-3", "6\n"},
      {"1e5", "100000\n"},
  };
  for (const Case& c : cases) {
    const auto r = RunCli({"eval", c.expr});
    EXPECT_EQ(r.status, 0) << c.expr << r.err;
    EXPECT_EQ(r.out, c.out) << c.expr;
    EXPECT_EQ(r.err, "");
  }
}

TEST(CliEval, FailureShowsTheMessageInUtf8) {
  for (const char* expr : {"1/0", "SQRT2", "1,5", ""}) {
    const auto r = RunCli({"eval", expr});
    EXPECT_EQ(r.status, 1) << expr;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: no se puede evaluar \"" + std::string(expr) + "\" a un n\xC3\xBAmero real\n");
  }
  // A UTF-8 argument is taken as the Windows-1252 text and shown back as typed.
  const auto r = RunCli({"eval", "l\xC3\xADnea"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: no se puede evaluar \"l\xC3\xADnea\" a un n\xC3\xBAmero real\n");
  const auto o = RunCli({"eval", "1E400"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Floating point overflow\n");
}

TEST(CliEval, UsageErrors) {
  const auto none = RunCli({"eval"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: tamboril-cli [-C DIR] eval EXPR"), std::string::npos);
  EXPECT_EQ(RunCli({"eval", "1", "2"}).status, 2);
  const auto help = RunCli({"eval", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("17 significant digits"), std::string::npos);
}

}  // namespace
