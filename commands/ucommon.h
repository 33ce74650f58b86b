// ucommon: helpers shared by the commands.
#pragma once

#include <string>

namespace tamboril {

/// The absolute form of a file name relative to the current directory.
std::string AbsolutePath(const std::string& name);

/// Makes `dir` the current directory for the scope's life ("" keeps the
/// current one), so every output of a command lands there; restores the
/// previous directory on exit, also after a failure. A directory that
/// cannot be entered throws EInOutError.
class TOutputDirScope {
 public:
  explicit TOutputDirScope(const std::string& dir);
  ~TOutputDirScope();
  TOutputDirScope(const TOutputDirScope&) = delete;
  TOutputDirScope& operator=(const TOutputDirScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace tamboril
