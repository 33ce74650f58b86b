// temporary_files: the files an output is written into before it takes its
// name. A temporary file is named after its target,
// "NAME.tamboril<pid>-XXXXXX", created exclusively in the target's
// directory, and listed while it exists in a fixed table that a signal
// handler may walk, so an interrupted run leaves none behind.
#pragma once

#include <signal.h>

#include <string>

namespace tamboril {

/// The signals that end a run: a handler removes the temporary files
/// (RemoveTemporaryFilesNow) and ends the process.
inline constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

/// Removes every temporary file this process has open for writing. Safe to
/// call from a signal handler.
void RemoveTemporaryFilesNow();
/// Ends the process on SIGINT, SIGTERM or SIGHUP (status 128 + the signal)
/// after removing its temporary files; a signal that was ignored stays so.
void RemoveTemporaryFilesOnSignals();
/// Removes, in `dir` ("" = the current directory), temporary files left by
/// runs of this program that ended without cleaning up: made by a process
/// that no longer exists, whatever their age. Returns how many.
int RemoveStaleTemporaryFiles(const std::string& dir);
/// True when `name` (a file name without directory) has the form of this
/// program's temporary files.
bool IsTemporaryFileName(const std::string& name);

/// Blocks the terminating signals for its life, so that a temporary file is
/// never created, renamed or removed without the table knowing.
class TSignalsHeld {
 public:
  TSignalsHeld();
  ~TSignalsHeld();
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

/// Creates the temporary file for the target `fileName` in `dir` (ending in
/// "/", or "" for the current directory), open for writing, and lists it.
/// Returns its descriptor and sets `temp` to its name and `slot` to its
/// place in the table (-1 when the table is full: the file is then left
/// to the clean-up of a later run); -1 with errno set on failure.
int CreateTemporaryFile(const std::string& dir, const std::string& fileName, std::string& temp, int& slot);
/// Takes the file at `slot` off the table (nothing for -1).
void FreeTemporarySlot(int slot);
/// Removes the temporary file `temp` and takes it off the table.
void RemoveTemporaryFile(const std::string& temp, int slot);

}  // namespace tamboril
