/*
 * Checks a model and its start season before a command runs, words the notice that ties season 1
 * to the calendar, and resolves paths. The two checks throw, while the path helpers report failure
 * through their return value. SeasonOneNotice does not check startSeason itself and relies on it
 * lying in 1 .. P.
 */
#include "commands/command_support.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/errors.h"
#include "model/series_file.h"
#include "stats/calendar.h"

namespace tamboril {

namespace {
std::string CurrentDir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}
}  // namespace

// The comma operator clears the flags before run_ is constructed from ctx.
TCommandEntry::TCommandEntry(TCommandContext& ctx) : ctx_(ctx), run_((ClearFloatingPoint(), ctx)) {}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length n.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void CheckRunnableFilter(const TModeloSintetizadorCEGH& m, const std::string& modelFile) {
  const bool fixed = m.A && m.B;
  // Only index 0 is examined; later steps may still lack a filter.
  const bool perStep = !m.As.empty() && m.As[0] && !m.Bs.empty() && m.Bs[0];
  if (!fixed && !perStep) throw Exception("El modelo CEGH no tiene filtro lineal: " + modelFile);
}

void CheckStartSeason(int32_t startSeason, int32_t P, const std::string& what) {
  if (startSeason < 1 || startSeason > P)
    throw Exception(what + ": la estaci\xF3n inicial debe estar entre 1 y " + std::to_string(P) + ".");
}

std::string SeasonOneNotice(const TSeriesDeDatos& h, const std::string& name, int32_t startSeason) {
  const int32_t P = h.PointsPerCycle;
  if (P <= 1) return "";
  static const char* const kMonths[12] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                          "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  // The first point of the history that is season 1.
  const int64_t t = (P - (startSeason - 1)) % P + 1;
  // With P = 12 and startSeason = 4, t = (12 - 3) % 12 + 1 = 10; for startSeason = 1 the modulo
  // gives point 1, not 13.
  const TFechaSerie d = PointDate(h.StartDate, P, h.HoursBetweenSamples, t);
  const int32_t months = CalendarMonthsPerStep(P, h.HoursBetweenSamples);
  std::string what;
  // The range test on d[1] keeps the kMonths index within 0 .. 11.
  if (months == 1 && d[1] >= 1 && d[1] <= 12)
    what = kMonths[d[1] - 1];
  else if (months == 3 && d[1] >= 1 && d[1] <= 12)
    what = std::string("el trimestre que empieza en ") + kMonths[d[1] - 1];
  else
    what = "el punto de " + IsoDate(d, d[3] != 0 || d[4] != 0 || d[5] != 0) + " y los que le siguen cada ciclo";
  return "Estaci\xF3n 1 del modelo: " + what + " (el primer punto de " + name + ", " +
         IsoDate(h.StartDate, false) + ", se toma como estaci\xF3n " + std::to_string(startSeason) +
         "; --start-season indica otra).";
}

std::string AbsolutePath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  const std::string cwd = CurrentDir();
  // If the current directory cannot be read, the name comes back still relative.
  return cwd.empty() ? name : cwd + "/" + name;
}

}  // namespace tamboril
