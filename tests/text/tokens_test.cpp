// The text-line functions: tokens, integers, reals and named parameters
// cut off a line, and trimming.
#include "text/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;

TEST(NextToken, SeparatorsAndWhatIsLeft) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;  // tokens in order until the line is empty
  };
  const Case cases[] = {
      {"a\tb\nc\rd e,f;g", {"a", "b", "c", "d", "e", "f", "g"}},
      {" ,;\t12  x", {"12", "x"}},
      {"one", {"one"}},
      {"a,,b", {"a", "b"}},
      {"x\xE9y z", {"x\xE9y", "z"}},  // bytes above 127 are no separators
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    std::vector<std::string> got;
    while (!line.empty()) got.push_back(NextToken(line));
    EXPECT_EQ(got, c.tokens);
  }
  // Exactly the one separator that ended the token goes with it.
  std::string line = "ab  cd";
  EXPECT_EQ(NextToken(line), "ab");
  EXPECT_EQ(line, " cd");
  // A line with no token: an empty token and an empty line.
  for (const char* empty : {"", " \t\r\n,;"}) {
    std::string l = empty;
    EXPECT_EQ(NextToken(l), "");
    EXPECT_EQ(l, "");
  }
}

TEST(NextInt, ValuesAndErrors) {
  std::string line = "12\t-5 +7 2147483647 -2147483648 rest";
  EXPECT_EQ(NextInt(line), 12);
  EXPECT_EQ(NextInt(line), -5);
  EXPECT_EQ(NextInt(line), 7);
  EXPECT_EQ(NextInt(line), 2147483647);
  EXPECT_EQ(NextInt(line), -2147483647 - 1);
  EXPECT_EQ(line, "rest");
  for (const char* bad : {"abc", "1.5", "2147483648", "-2147483649", "12a", "+-1", "-", "0x10"}) {
    std::string l = bad;
    EXPECT_THROW_MSG(NextInt(l), EConvertError, "\"" + std::string(bad) + "\" is an invalid integer");
  }
  std::string empty = "  ";
  EXPECT_THROW_MSG(NextInt(empty), EConvertError, "\"\" is an invalid integer");
  EXPECT_THROW(StrToInt("x"), EConvertError);
  EXPECT_EQ(StrToInt(" 42\t"), 42);
}

TEST(NextFloat, GoesThroughTheEvaluator) {
  std::string line = "2*3;1/4 x";
  EXPECT_EQ(NextFloat(line), 6);
  EXPECT_EQ(NextFloat(line), 0.25);
  EXPECT_THROW_MSG(NextFloat(line), EConvertError, "Error: no se puede evaluar \"x\" a un n\xFAmero real");
}

TEST(NextParam, ValueAfterTheNamedToken) {
  std::string line = "NSeries:\t3\tmore";
  EXPECT_EQ(NextParam(line, "NSeries"), "3");
  EXPECT_EQ(line, "more");
  line = "xNPuntosx 12";
  EXPECT_EQ(NextIntParam(line, "NPuntos"), 12);

  line = "Foo 3 4";
  EXPECT_THROW_MSG(NextParam(line, "Bar"), Exception, "NextParam( Bar ) Le\xED: Foo y s:3 4");
  line = "nseries 3";  // the name is case-sensitive
  EXPECT_THROW_MSG(NextParam(line, "NSeries"), Exception, "NextParam( NSeries ) Le\xED: nseries y s:3");
  line = "NSeries: x";
  EXPECT_THROW_MSG(NextIntParam(line, "NSeries"), EConvertError, "\"x\" is an invalid integer");
}

TEST(TrimControl, CodesUpTo32AtBothEnds) {
  EXPECT_EQ(TrimControl(std::string("\x01 \tab c\r\n\0", 9)), "ab c");
  EXPECT_EQ(TrimControl("\xA0x\xA0"), "\xA0x\xA0");  // codes above 127 stay
  EXPECT_EQ(TrimControl(" \t\r\n"), "");
  EXPECT_EQ(TrimControl(""), "");
}
