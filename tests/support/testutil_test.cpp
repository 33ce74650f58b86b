// The shared test helpers themselves: a wrong exception type, a wrong
// message or no exception fails EXPECT_THROW_MSG, and Capture takes what
// every kind of writer sends to the descriptor and gives it back.
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;

namespace {

void ThrowConvert() { throw EConvertError("mal"); }

}  // namespace

TEST(ThrowMsg, TypeAndMessageMustBothMatch) {
  EXPECT_THROW_MSG(ThrowConvert(), EConvertError, "mal");
  EXPECT_THROW_MSG(ThrowConvert(), Exception, "mal");  // a base type also matches
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(ThrowConvert(), EMathError, "mal"), "another type than EMathError: mal");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(ThrowConvert(), EConvertError, "bien"), "bien");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG((void)0, EConvertError, "mal"), "no exception from");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw 3, EConvertError, "mal"), "not a std::exception");
}

TEST(Capture, TakesCAndCppStreamsAndChildrenThenRestores) {
  {
    testutil::Capture out(testutil::Capture::kStdout);
    ASSERT_EQ(std::system("echo uno"), 0);
    std::printf("dos ");
    std::cout << "tres";
    EXPECT_EQ(out.Take(), "uno\ndos tres");
    EXPECT_EQ(out.Take(), "");
  }
  testutil::Capture err(testutil::Capture::kStderr);
  {
    testutil::Capture out(testutil::Capture::kStdout);
    std::cerr << "aviso";
    std::cout << "nada de error";
    EXPECT_EQ(out.Take(), "nada de error");
  }
  EXPECT_EQ(err.Take(), "aviso");
}
