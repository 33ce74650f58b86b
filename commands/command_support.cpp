#include "commands/command_support.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/errors.h"

namespace tamboril {

namespace {
std::string CurrentDir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}
}  // namespace

TCommandEntry::TCommandEntry(TCommandContext& ctx) : ctx_(ctx), run_((ClearFloatingPoint(), ctx)) {}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void CheckRunnableFilter(const TModeloSintetizadorCEGH& m, const std::string& modelFile) {
  const bool fixed = m.A && m.B;
  const bool perStep = !m.As.empty() && m.As[0] && !m.Bs.empty() && m.Bs[0];
  if (!fixed && !perStep) throw Exception("El modelo CEGH no tiene filtro lineal: " + modelFile);
}

std::string AbsolutePath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  const std::string cwd = CurrentDir();
  return cwd.empty() ? name : cwd + "/" + name;
}

}  // namespace tamboril
