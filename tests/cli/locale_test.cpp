// The command line reads and prints numbers with "." whatever the user's
// locale, so a script gives the same results on every machine.
#include <cstdlib>
#include <regex>
#include <string>

#include "testutil.h"

namespace {

using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;

// A German locale (decimal comma) compiled into `dir`; false when the
// system cannot compile one.
bool MakeGermanLocale(const std::string& dir) {
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 || testutil::Exists(dir + "/de_DE.UTF-8/LC_NUMERIC");
}

TEST(CliLocale, DecimalCommaLocaleReadsAndPrintsPoints) {
  TempDir locales;
  if (!MakeGermanLocale(locales.path())) GTEST_SKIP() << "no localedef";
  const std::string env = "export LOCPATH='" + locales.path() + "' LC_ALL=de_DE.UTF-8; ";
  // The locale really has a decimal comma.
  const std::string probe = locales.file("probe");
  std::system((env + "locale decimal_point >'" + probe + "' 2>/dev/null").c_str());
  if (testutil::ReadFile(probe) != ",\n") GTEST_SKIP() << "the locale is not taken";

  TempDir dir;
  const auto r = RunCli({"identify", "--threshold", "0.5", SourcePath("examples/nino_mensual.txt")}, dir.path(), env);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = testutil::Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::string real = R"([ -]\d\.\d{14}E[+-]\d{3})";
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(" varianza xg\\(1\\): " + real + " , prom: " + real))) << lines[1];
  EXPECT_NE(lines[2].find('.'), std::string::npos) << lines[2];
  EXPECT_EQ(lines[2].find(','), std::string::npos) << lines[2];
  EXPECT_EQ(RunCli({"eval", "1.5*2"}, "", env).out, RunCli({"eval", "1.5*2"}).out);
}

}  // namespace
