#include "text/output_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/errors.h"

namespace tamboril {

TOutputPlace::TOutputPlace(const std::string& dir) {
  if (dir.empty()) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) RaiseInOutError(dir);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    RaiseInOutError(dir);
  }
  if (::access(dir.c_str(), X_OK) != 0) RaiseInOutError(dir);
  // The resolved form, as the directory reports itself once entered: the
  // names shown to the user are the same whichever way it was given.
  char buf[PATH_MAX];
  if (!::realpath(dir.c_str(), buf)) RaiseInOutError(dir);
  dir_ = buf;
}

std::string TOutputPlace::PathOf(std::string_view name) const {
  if (dir_.empty() || (!name.empty() && name[0] == '/')) return std::string(name);
  std::string path = dir_;
  if (path.back() != '/') path += '/';
  path.append(name);
  return path;
}

}  // namespace tamboril
