// Fuzz target of the CSV importer (ImportarCsv). Every input either
// becomes a series data file or fails with the program's message (an
// Exception); anything else (another exception, a crash, undefined
// behaviour) aborts. A file that is written reads back with one series per
// column after the dates and every value finite. The outputs may not pass
// 1 MB (the file-size limit is set so): a table whose dates leave a huge
// gap fails with its write error instead of filling the disk.
#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstdint>
#include <string>

#include "commands/csv_files.h"
#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "model/series_file.h"
#include "text/command_context.h"

namespace {

using namespace tamboril;
using tamboril::fuzz::Fail;

bool LimitFileSize() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim {1 << 20, 1 << 20};
  return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = LimitFileSize();
  if (!limited) Fail("cannot limit the file size");
  const std::string& dir = tamboril::fuzz::PrivateDir();
  const std::string csv = dir + "/table.csv", out = dir + "/table.txt";
  tamboril::fuzz::WriteBytes(csv, std::string_view(reinterpret_cast<const char*>(data), size));
  std::remove(out.c_str());
  ClearFloatingPoint();
  TCommandContext ctx(dir);
  ctx.Threads = 1;
  ctx.OnWarning = [](std::string_view) {};
  ctx.OnReport = [](std::string_view) {};
  TCsvImportParams p;
  p.CsvFile = csv;
  p.Output = out;
  try {
    ImportarCsv(p, ctx);
  } catch (const Exception&) {
    return 0;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  try {
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(out);
    TAMBORIL_FUZZ_CHECK(s.NSeries >= 1 && s.NPoints >= 1);
    TAMBORIL_FUZZ_CHECK(s.Series.size() == static_cast<size_t>(s.NSeries));
    for (const TVectR& v : s.Series) {
      TAMBORIL_FUZZ_CHECK(v.Count() == s.NPoints);
      for (int32_t j = 1; j <= v.Count(); ++j) TAMBORIL_FUZZ_CHECK(std::isfinite(v[j]));
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return 0;
}
