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

/// Refuses (Exception "<what>: la estación inicial debe estar entre 1 y P.")
/// a start season outside 1 .. P.
void CheckStartSeason(int32_t startSeason, int32_t P, const std::string& what);

/// The season of the model that point t (from 1) of a history whose first
/// point is season `startSeason` has: ((startSeason - 1 + t - 1) mod P) + 1.
inline int32_t SeasonOfPoint(int64_t t, int32_t startSeason, int32_t P) {
  return static_cast<int32_t>((startSeason - 1 + (t - 1)) % P) + 1;
}

/// The notice that says which point of the calendar of the history `name`
/// is taken as the model's season 1 when its first point is season
/// `startSeason`: the month of a monthly file, the quarter of a quarterly
/// one, the date of the first season-1 point of any other; "" for a cycle
/// of one point.
std::string SeasonOneNotice(const TSeriesDeDatos& history, const std::string& name, int32_t startSeason);


}  // namespace tamboril
