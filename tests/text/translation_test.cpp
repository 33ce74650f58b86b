#include "text/translation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamboril::IsEnglishLocaleName;
using tamboril::Tr;
using tamboril::TrFormat;

TEST(Translation, EnglishLocaleNames) {
  struct TCase {
    const char* Name;
    bool English;
  };
  const TCase cases[] = {
      {"en", true},           {"en_US.UTF-8", true}, {"en_GB", true},      {"en.UTF-8", true},
      {"en@quot", true},      {"es_ES.UTF-8", false}, {"C", false},        {"C.UTF-8", false},
      {"POSIX", false},       {"", false},            {"eng", false},      {"english", false},
      {"fr_FR.UTF-8", false}, {"de_DE@euro", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsEnglishLocaleName(c.Name), c.English) << c.Name;
}

// A process that never chose a language (the window, the tests) gets the
// English texts as written; the values go where the text puts them.
TEST(Translation, UnboundTextsAreTheirOwnAndTakeTheirValues) {
  EXPECT_STREQ(Tr("unknown option %1"), "unknown option %1");
  EXPECT_STREQ(Tr(""), "");
  EXPECT_EQ(TrFormat("option %1 takes %2 (got '%3')", {"--order", "a whole number", "x"}),
            "option --order takes a whole number (got 'x')");
  EXPECT_EQ(TrFormat("%2 before %1", {"one", "two"}), "two before one");
  EXPECT_EQ(TrFormat("100% of %1, %3 left as written", {"it"}), "100% of it, %3 left as written");
}

}  // namespace
