// Records of less than one cycle, and a last cycle left incomplete.
#include <string>

#include "testutil.h"
#include "text/number_format.h"

using testutil::RunCli;

namespace {

// A daily file (365 points per cycle) of n values from 1973-05-01.
std::string Daily(int n) {
  std::string t = "VERSION_FORMATO_SERIES:\t2\r\n1\r\n1973\t5\t1\t0\t0\t0\r\n24\r\n" + std::to_string(n) +
                  "\r\n365\r\nx\r\nOzone\r\n";
  for (int i = 1; i <= n; ++i) t += std::to_string(i) + "\t" + std::to_string(20 + (i * 37) % 50) + "\r\n";
  return t;
}

}  // namespace

TEST(CliShortRecord, LessThanOneCycleAndAPartialLastCycle) {
  struct Case {
    int points;
    int status;
    std::string said;  // part of standard error
  } cases[] = {
      {153, 1,
       "tiene 153 puntos, menos que un ciclo de 365 puntos por ciclo: las funciones deformantes necesitan al menos "
       "un ciclo entero."},
      {365 + 100, 0,
       "Aviso: los 100 puntos del \xC3\xBAltimo ciclo, incompleto, del archivo de series "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    testutil::TempDir dir;
    const std::string file = dir.file("diaria.txt");
    testutil::WriteFile(file, Daily(c.points));
    const auto r = RunCli({"-C", dir.path(), "identify", "--hours", "24", "--overlapping", "0", file});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  // Whole cycles: nothing said about them.
  testutil::TempDir dir;
  testutil::WriteFile(dir.file("diaria.txt"), Daily(730));
  const auto r = RunCli({"-C", dir.path(), "identify", "--hours", "24", "--overlapping", "0", dir.file("diaria.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("incompleto"), std::string::npos) << r.err;
}
