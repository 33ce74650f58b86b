// command_context: a command's surroundings, passed as one value.
//
// The command line's and the window's `main` each hold a TCommandContext
// and hand it to every command function of commands/commands.h; from there
// it reaches the code that writes files (through its output place, which
// records what is written), the readers (which record what is read) and the
// parallel passes (through its thread pool). Nothing a command needs lives
// in process-wide state, so two commands with two contexts run at once in
// two threads, each with its own output place, threads and formats.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread_pool.h"
#include "text/number_format.h"
#include "text/disk.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

/// Progress of a long command, fraction in [0, 1]. The callback may throw
/// ECancelled to stop the command.
using TProgress = std::function<void(double fraction)>;

/// Thrown by a progress callback (the window's Cancel button), or when the
/// context's cancellation was asked for, to stop a long command between two
/// of its steps. The command then ends like a failed one, and the caller
/// treats it as the user's choice, not as an error.
class ECancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelado"; }
};

class TCommandContext {
 public:
  /// Outputs into `outputDir` ("" = the current directory), every core.
  explicit TCommandContext(std::string outputDir = std::string());
  ~TCommandContext();
  TCommandContext(const TCommandContext&) = delete;
  TCommandContext& operator=(const TCommandContext&) = delete;

  // ---- what the caller chooses ------------------------------------------

  /// The directory that receives the outputs ("" = the current directory).
  std::string OutputDir;
  /// Threads of the parallel passes: n >= 1, or 0 for every core.
  int32_t Threads = 0;
  /// Called between the steps of a long command (may throw ECancelled).
  TProgress Progress;
  /// Set from any thread to stop the running command at its next step.
  std::atomic<bool> CancelRequested{false};
  /// Receives every warning as it is given (as stored, not converted);
  /// unset, warnings are shown in UTF-8 on standard error.
  std::function<void(std::string_view)> OnWarning;
  /// Receives every report line (as stored); unset, report lines are shown
  /// in UTF-8 on standard output, or on standard error with ReportsToStderr.
  std::function<void(std::string_view)> OnReport;
  bool ReportsToStderr = false;
  /// The user's number and date formats, in force on the command's thread
  /// outside the standard-format scopes of the file readers and writers.
  TFormatSettings Formats;
  /// The disk the outputs are written through (tests hand one that fails).
  TDiskInterface* Disk = &RealDisk();

  // ---- what the running command uses ------------------------------------

  /// The output place: OutputDir, checked (EInOutError naming it when it
  /// cannot be entered), on Disk, recording into Files().
  TOutputPlace Output();
  /// The output place as given, unchecked (see TOutputPlace::AsGiven).
  TOutputPlace OutputAsGiven();
  /// The pool of Threads threads (made again when Threads changes).
  TThreadPool& Pool();
  /// The inputs read and outputs completed by the running command.
  TCommandFiles& Files() { return files_; }
  const TCommandFiles& Files() const { return files_; }
  /// A warning for the user (a result that may mislead, a file read in an
  /// unusual way): kept in Warnings() and shown or handed to OnWarning.
  /// Safe to call from any thread.
  void Warn(std::string_view text);
  /// The warnings given since the command started.
  std::vector<std::string> Warnings() const;
  /// A report line (`line` as stored, shown in UTF-8).
  void Report(std::string_view line);
  /// Calls Progress (if any) with the command's floating-point flags set
  /// aside: what the callback does neither raises nor clears a flag of the
  /// command. Throws ECancelled when cancellation was asked for.
  void ReportProgress(double fraction);

 private:
  friend class TCommandRun;
  TCommandFiles files_;
  std::unique_ptr<TThreadPool> pool_;
  int32_t poolThreads_ = 0;  // the Threads the pool was made for
  mutable std::mutex mutex_;
  std::vector<std::string> warnings_;
  int depth_ = 0;  // commands running on this context (a command may run another)
};

/// While it lives, a command runs on the context: the first (outermost)
/// run clears what an earlier command left (its files and warnings), and
/// the user's formats of the context are in force on this thread. A request
/// to cancel stays until the caller clears it.
class TCommandRun {
 public:
  explicit TCommandRun(TCommandContext& ctx);
  ~TCommandRun();
  TCommandRun(const TCommandRun&) = delete;
  TCommandRun& operator=(const TCommandRun&) = delete;

 private:
  TCommandContext& ctx_;
  TUserFormatsScope formats_;
};

}  // namespace tamboril
