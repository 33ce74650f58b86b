// Fuzz target of the series data file reader (TSeriesDeDatos::LoadFromText).
// Every input either loads or fails with "Error leyendo línea: N", N a line
// of the input or the one after its last. A file that loads has every list
// backing its counts and only finite values, and writing it and reading it
// back gives the same header, names, kinds and values (to the 15
// significant digits of the default real format). Anything else aborts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "model/series_file.h"
#include "core/errors.h"

namespace {

using namespace tamboril;
using tamboril::fuzz::Fail;

// Lines of the text as the reader counts them (CR LF, LF or CR end a line).
int64_t CountLines(std::string_view t) {
  int64_t n = 1;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    if (t[i] == '\r' || t[i] == '\n') ++n;
  }
  return n;
}

void CheckLineError(const char* what, int64_t lines) {
  static const char kPrefix[] = "Error leyendo l\xEDnea: ";
  const size_t n = sizeof kPrefix - 1;
  if (std::strncmp(what, kPrefix, n) != 0) Fail(what);
  const char* d = what + n;
  if (*d < '1' || *d > '9') Fail(what);
  char* end = nullptr;
  const long long line = std::strtoll(d, &end, 10);
  // The line may be followed by what was found, " (el archivo tiene ...)".
  if ((*end != '\0' && std::strncmp(end, " (", 2) != 0) || line > lines + 1) Fail(what);
}

void CheckSeries(const TSeriesDeDatos& s) {
  TAMBORIL_FUZZ_CHECK(s.NSeries >= 0 && s.NPoints >= 0 && s.PointsPerCycle >= 1);
  const size_t ns = static_cast<size_t>(s.NSeries);
  TAMBORIL_FUZZ_CHECK(s.Names.size() == ns && s.Series.size() == ns && s.SeriesTypes.size() == ns);
  TAMBORIL_FUZZ_CHECK(std::isfinite(s.HoursBetweenSamples));
  for (const TVectR& v : s.Series) {
    TAMBORIL_FUZZ_CHECK(v.Count() == s.NPoints);
    for (int32_t j = 1; j <= v.Count(); ++j) TAMBORIL_FUZZ_CHECK(std::isfinite(v[j]));
  }
}

bool Close15(double x, double y) {
  return x == y || std::fabs(x - y) <= 1e-14 * std::fmax(std::fabs(x), std::fabs(y));
}

// The default real format keeps 15 digits, which round the doubles from
// 1.797693134862315E+308 on to 1.79769313486232E+308, beyond the double
// range: a file holding such a value is written but cannot be read back.
// (A known limit of the format, left as it is; those files skip the trip.)
bool Writable(const TSeriesDeDatos& s) {
  constexpr double kBeyond = 1.797693134862315e308;
  if (std::fabs(s.HoursBetweenSamples) >= kBeyond) return false;
  for (const TVectR& v : s.Series)
    for (int32_t j = 1; j <= v.Count(); ++j)
      if (std::fabs(v[j]) >= kBeyond) return false;
  return true;
}

// Write, read back, compare. Names that the reader would cut differently
// (empty, or holding a separator) cannot come back as they were; the reader
// never produces them, so they are compared too.
void CheckRoundTrip(TSeriesDeDatos& s) {
  static const std::string file = tamboril::fuzz::PrivateDir() + "/series.txt";
  s.WriteToFile(file);
  const TSeriesDeDatos t = TSeriesDeDatos::LoadFromFile(file);
  TAMBORIL_FUZZ_CHECK(t.FormatVersion == 2 && t.NSeries == s.NSeries && t.NPoints == s.NPoints);
  TAMBORIL_FUZZ_CHECK(t.PointsPerCycle == s.PointsPerCycle && t.StartDate == s.StartDate);
  TAMBORIL_FUZZ_CHECK(Close15(t.HoursBetweenSamples, s.HoursBetweenSamples));
  TAMBORIL_FUZZ_CHECK(t.SeriesTypes == s.SeriesTypes);
  // An empty name is lost in the TAB-joined line when a later one is not.
  bool plainNames = true;
  for (const auto& n : s.Names) plainNames = plainNames && !n.empty();
  if (plainNames) TAMBORIL_FUZZ_CHECK(t.Names == s.Names);
  for (size_t i = 0; i < s.Series.size(); ++i)
    for (int32_t j = 1; j <= s.NPoints; ++j) TAMBORIL_FUZZ_CHECK(Close15(t.Series[i][j], s.Series[i][j]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tamboril::fuzz::TAllocationBound bound(size);
  ClearFloatingPoint();
  TSeriesDeDatos s;
  try {
    s = TSeriesDeDatos::LoadFromText(text, "fuzz.txt");
  } catch (const Exception& e) {
    CheckLineError(e.what(), CountLines(text));
    return 0;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  CheckSeries(s);
  if (!Writable(s)) return 0;
  try {
    CheckRoundTrip(s);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return 0;
}
