// The set-up's reading of a failed configure step: CMake's messages (as
// CMake wraps them) to the Debian packages that were missing, a dependency
// before the component that needed it.
#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// The first field of every line the script prints for the log.
std::vector<std::string> Packages(const std::string& log) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.file("cmake.log"), log);
  // The single quotes keep a path with spaces as one shell argument, so neither path may hold a
  // single quote itself.
  const std::string cmd = "bash '" + testutil::SourcePath("scripts/missing_packages.sh") + "' '" + dir.file("cmake.log") + "'";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    // A longer line arrives in pieces of at most 255 characters, which the appending joins again.
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // pclose gives the wait status of the shell, so the script must end with 0 even for a log in
    // which it recognises nothing.
    EXPECT_EQ(::pclose(p), 0);
  }
  std::vector<std::string> packages;
  for (const std::string& line : testutil::Lines(out)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = testutil::Fields(line);
    // The package comes first and its state last. The state depends on the machine running the
    // test, so either wording passes and only the package is returned.
    EXPECT_EQ(f.size(), 3u) << line;
    EXPECT_TRUE(f.back() == "installed" || f.back() == "not installed") << line;
    packages.push_back(f[0]);
  }
  return packages;
}

TEST(MissingPackages, NamesWhatTheConfigureStepLacked) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> packages;
  };
  // The expected lists fix the order and the number of packages. In the first log the sentence
  // about OpenGL is broken across two lines, and Charts is mentioned several times yet expected
  // once, after its dependency.
  const std::vector<Case> cases = {
      {"Qt6 Charts without the OpenGL development files",
       "CMake Warning at /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6Config.cmake:202 (find_package):\n"
       "  Found package configuration file:\n\n"
       "    /usr/lib/x86_64-linux-gnu/cmake/Qt6Charts/Qt6ChartsConfig.cmake\n\n"
       "  but it set Qt6Charts_FOUND to FALSE so package \"Qt6Charts\" is considered to\n"
       "  be NOT FOUND.  Reason given by package:\n\n"
       "  Qt6Charts could not be found because dependency Qt6OpenGL could not be\n"
       "  found.\n"
       "CMake Error at app/CMakeLists.txt:3 (find_package):\n"
       "  Failed to find required Qt component \"Charts\".\n",
       {"libqt6opengl6-dev", "qt6-charts-dev"}},
      {"no Qt at all",
       "CMake Error at app/CMakeLists.txt:3 (find_package):\n"
       "  Could not find a package configuration file provided by \"Qt6\" with any\n"
       "  of the following names:\n",
       {"qt6-base-dev"}},
      {"tools and test libraries",
       "CMake Error: CMake was unable to find a build program corresponding to \"Ninja\".\n"
       "-- Could NOT find GTest (missing: GTEST_LIBRARY GTEST_INCLUDE_DIR)\n",
       {"ninja-build", "libgtest-dev"}},
      {"nothing it knows", "CMake Error: something else went wrong\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Packages(c.log), c.packages);
  }
}

}  // namespace
