// command_files: the files of a running command, the inputs it reads and
// the outputs it completes, so that an output is never written over an
// input and the command can report what it wrote. The command's context
// holds the record; the readers and writers are handed it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "text/output_lock.h"

namespace tamboril {

/// The inputs that a running command reads and the outputs it completes
/// (its context holds one). An output that is the same file as a recorded
/// input is refused.
class TCommandFiles {
 public:
  /// Absolute names of the files written, in the order they were completed.
  const std::vector<std::string>& Written() const { return written_; }
  /// Records `name` (links followed) as an input.
  void RegisterInput(const std::string& name);
  /// Throws when `output` (links followed) is a recorded input; the message
  /// names it as `shown`.
  void CheckNotAnInput(const std::string& output, const std::string& shown) const;
  void CheckNotAnInput(const std::string& output) const { CheckNotAnInput(output, output); }
  /// Records a completed output (done by the writers).
  void RecordWritten(const std::string& name);
  /// Forgets every input and output and releases the folders' locks (a
  /// new command starts).
  void Clear();

  /// Called by the writers before a file is made in the folder `dir`
  /// (absolute). The first time in a command, the stale temporary files of
  /// dead runs are cleared from it and its lock is taken (TFolderLock); when
  /// another command holds the lock, OnFolderBusy is called with `dir` (it
  /// may throw to fail the command) and the lock is then waited for. Safe
  /// to call from any thread.
  void EnterFolder(const std::string& dir);
  /// Releases the locks of the folders entered (the command has ended).
  void ReleaseFolders();
  /// What a command does when a folder it writes into is locked by another;
  /// unset, it waits without a word. Kept across commands.
  void SetFolderBusyHandler(std::function<void(const std::string& dir)> onBusy);

 private:
  struct TInput {
    std::string Name;
    uint64_t Device, Inode;
  };
  std::vector<TInput> inputs_;
  std::vector<std::string> written_;
  struct TFolder {
    uint64_t Device, Inode;  // one folder however its name is spelt
    TFolderLock Lock;
  };
  std::mutex foldersMutex_;
  std::vector<TFolder> folders_;
  std::function<void(const std::string&)> onFolderBusy_;
};

}  // namespace tamboril
