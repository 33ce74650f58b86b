// Commands bounded by their input: each case runs tamboril-cli in a child
// of its own and reads the child's peak resident memory (wait4), then
// checks either that the command succeeded under the bound or that it was
// refused up front, quickly and with a message naming the option.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/series_file.h"
#include "series_builder.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::TempDir;

namespace {

struct TChildRun {
  int status = -1;
  long peakKB = 0;
  std::string err;
};

// Runs `shell` (which ends by exec-ing the program) in `dir` and reports
// the exit status and peak memory of that one process.
TChildRun RunMeasured(const std::string& dir, const std::string& shell) {
  const std::string cmd = "cd '" + dir + "' && " + shell + " >/dev/null 2>err.txt";
  TChildRun r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  struct rusage ru {};
  if (pid > 0 && ::wait4(pid, &st, 0, &ru) == pid) {
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.peakKB = ru.ru_maxrss;
  }
  r.err = ReadFile(dir + "/err.txt");
  return r;
}

// `ns` weekly series of `n` points, a seasonal wave plus an AR(1) noise.
void WriteWeekly(const std::string& file, int32_t ns, int32_t n, int32_t P = 52, double hours = 168) {
  uint64_t x = 88172645463325252ull;
  auto uniform = [&] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
  };
  std::vector<double> ar(static_cast<size_t>(ns) + 1, 0.0);
  tamboril::TSeriesDeDatos s = tamboril::testdata::BuildSeries(
      tamboril::testdata::NumberedNames("S", ns), n, P, hours, {2000, 1, 2, 0, 0, 0}, [&](int32_t i, int32_t j) {
        double& a = ar[static_cast<size_t>(i)];
        a = 0.7 * a + (uniform() - 0.5);
        return 100 + 10 * std::sin(6.283185307179586 * j / P + i) + a;
      });
  s.WriteToFile(file);
}

struct TResourceCase {
  const char* what;
  const char* data;       // the input file the case runs on
  std::string args;       // after the program's name
  int status;             // 0: success under the bound; 1: refused
  std::string message;    // part of the refusal
  long boundKB;           // peak memory allowed
};

}  // namespace

TEST(ResourceBounds, RefusedUpFrontOrUnderTheBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer maps terabytes of shadow memory, which an address-space
  // limit forbids, and its own bookkeeping is no measure of the program's.
  GTEST_SKIP() << "peak memory under an address-space limit is measured without sanitizers";
#endif
  TempDir root;
  std::filesystem::create_directory(root.file("out"));
  WriteWeekly(root.file("w20.txt"), 20, 2600);
  WriteWeekly(root.file("one.txt"), 1, 100000, 365, 24);
  WriteWeekly(root.file("h5.txt"), 5, 2 * 8760, 8760, 1);
  const std::string cli = std::string("exec '") + TAMBORIL_CLI_PATH + "' ";
  ASSERT_EQ(RunMeasured(root.path(), cli + "-C . identify --order 1 --hours 1 h5.txt").status, 0);
  constexpr long kMB = 1024;
  // An order of 50 on 20 series kept one 1 M-value matrix per gap class
  // (429 MB); the state of orders 130 and up is not below their samples.
  // The memory bound is half the machine's memory or the address-space
  // limit, here 4 GB.
  const std::vector<TResourceCase> cases = {
      {"select-order of 50 orders of 20 series", "w20.txt", "select-order --max-order 50", 0, "", 300 * kMB},
      {"select-order beyond the samples", "w20.txt", "select-order --max-order 300", 1,
       "Orden m\xC3\xA1ximo (--max-order) 300: el estado del filtro (20 series por 300 = 6000 valores) debe ser menor que "
       "las 2300 muestras",
       50 * kMB},
      {"identify of a state equal to the points", "w20.txt", "identify --order 130", 1,
       "eOrdenDelFiltro (--order) 130: el estado del filtro (20 series por 130 = 2600 valores) debe ser menor que "
       "las 2470 muestras",
       50 * kMB},
      {"identify --variable beyond the samples", "w20.txt", "identify --variable --order 1000", 1,
       "(--order) 1000: el estado del filtro", 50 * kMB},
      {"identify above the memory bound", "one.txt", "identify --order 40000", 1,
       "eOrdenDelFiltro (--order) 40000: el c\xC3\xA1lculo necesitar\xC3\xAD" "a unos 36920 MB de memoria", 50 * kMB},
      {"select-order above the memory bound", "one.txt", "select-order --max-order 40000", 1,
       "(--max-order) 40000: el c\xC3\xA1lculo necesitar\xC3\xAD" "a unos 49132 MB de memoria", 50 * kMB},
      {"64 scenarios of 10 hourly cycles on 15 threads", "SintetizadorCEGH.txt",
       "synthesize --scenarios 64 --cycles 10 --threads 15 -o sc", 0, "", 300 * kMB},
  };
  for (const TResourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TChildRun r = RunMeasured(root.path(), "ulimit -v 4000000; " + cli + "-C out " + c.args + " " + c.data);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.message.empty()) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_LT(r.peakKB, c.boundKB) << "peak " << r.peakKB / kMB << " MB";
  }
}

// A count beyond what the option takes is told so, not as below its
// minimum; an ESHY order of more models than points is refused before the
// first model; values near the end of the double range have a mean.
TEST(ResourceBounds, ValuesOutOfReachAreToldAsSuch) {
  TempDir root;
  std::filesystem::create_directory(root.file("out"));
  WriteWeekly(root.file("w2.txt"), 2, 300);
  testutil::WriteFile(root.file("big.txt"),
                      "VERSION_FORMATO_SERIES:\t2\n1\n2000\t1\t1\t0\t0\t0\n 24\n3\n3\nx\nA\n1\t1e308\n2\t1.5e308\n3\t1.7e308\n");
  const auto model = testutil::RunCli({"identify", "w2.txt"}, root.path());
  ASSERT_EQ(model.status, 0) << model.err;
  const auto forecast =
      testutil::RunCli({"forecast", "--scenarios", "99999999999", "--horizon", "2", "SintetizadorCEGH.txt", "w2.txt"},
                       root.path());
  EXPECT_EQ(forecast.status, 2);
  EXPECT_NE(forecast.err.find("option --scenarios takes a whole number from 2 to 2147483647 (got '99999999999')"),
            std::string::npos)
      << forecast.err;
  const auto eshy = testutil::RunCli({"-C", "out", "eshy", "--eshy-order", "2147483647", "w2.txt"}, root.path());
  EXPECT_EQ(eshy.status, 1);
  EXPECT_NE(eshy.err.find("eOrdenESHY (--eshy-order) 2147483647: m\xC3\xA1s modelos que los 300 puntos"),
            std::string::npos)
      << eshy.err;
  const auto load = testutil::RunCli({"load", "big.txt"}, root.path());
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.out.find("min 1E308\tmean 1.4E308\tmax 1.7E308"), std::string::npos) << load.out;
}
