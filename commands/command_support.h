// command_support: helpers shared by the commands.
#pragma once

#include <string>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "text/text_file.h"

namespace tamboril {

/// The first statement of every command of commands.h. It clears the
/// sticky floating-point flags: the window toolkit (its X11 code), a
/// library or an earlier command may have left them raised, and the
/// command's own checks must see only what the command computes.
/// While it lives the command runs on its context (TCommandRun): the
/// context records the files the command reads and completes, which the
/// command returns (Written()), and its warnings.
class TCommandEntry {
 public:
  explicit TCommandEntry(TCommandContext& ctx);
  TCommandEntry(const TCommandEntry&) = delete;
  TCommandEntry& operator=(const TCommandEntry&) = delete;
  /// The files completed so far, absolute names in order.
  const TWrittenFiles& Written() const { return ctx_.Files().Written(); }

 private:
  TCommandContext& ctx_;
  TCommandRun run_;
};

/// The absolute form of a file name relative to the current directory.
std::string AbsolutePath(const std::string& name);

/// The folder of the running program, "" when it cannot be found.
std::string ExecutableDir();

/// Refuses (Exception "El modelo CEGH no tiene filtro lineal: <file>") a
/// model without a filter of index 0 (fixed, or the first of the steps):
/// it has nothing to run.
void CheckRunnableFilter(const TModeloSintetizadorCEGH& m, const std::string& modelFile);


}  // namespace tamboril
