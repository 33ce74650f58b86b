// deferred_commits: the background thread that writes, syncs and renames
// the outputs of a command while the command goes on computing.
#pragma once

#include <memory>
#include <string>

#include "text/disk.h"

namespace tamboril {

class TCommandFiles;

/// While it lives, the writers made on its own thread leave their writes
/// and their last steps (sync to the disk, close, rename onto the target)
/// to one background thread, which does them in the order given while the
/// command goes on computing. The directory a file was renamed into is
/// synced once for the renames done together, before the thread goes idle,
/// so every new name is on the disk when Finish() returns. What waits is
/// bounded: beyond 32 MiB of writes, or 16 closed files, the command waits
/// for the thread. Finish() waits for everything, records the files in that
/// order and throws the first failure; a failure also stops the command at
/// its next write, close or new file. The files after a failed one are not
/// renamed (their temporary files are removed), as when the command stops
/// at the failure. A scope made inside another first waits for what the
/// outer one has pending. Only for commands that do not read back what they
/// wrote before Finish().
class TDeferredCommits {
 public:
  TDeferredCommits();
  /// Waits as Finish() does; a failure is dropped (an error is on its way).
  ~TDeferredCommits();
  TDeferredCommits(const TDeferredCommits&) = delete;
  TDeferredCommits& operator=(const TDeferredCommits&) = delete;
  /// Waits for every commit handed over so far (see the class comment).
  void Finish();

 private:
  friend class TTextWriter;
  // What a writer hands to the background thread, done in the order given.
  struct TJob {
    enum TKind { kWrite, kCommit, kDiscard } kind = kWrite;
    TDiskInterface* disk = nullptr;
    int fd = -1;
    std::string bytes;  // kWrite
    std::string temp, name, shown;
    int slot = -1;
    TCommandFiles* recorded = nullptr;  // where the file is recorded, if at all
  };
  struct TState;
  // The scope of the calling thread, or nullptr: writers made on another
  // thread never see it.
  static TDeferredCommits* OfThisThread();
  void Add(TJob job);
  void Wait(bool rethrow);
  void ThrowIfFailed();
  std::unique_ptr<TState> state_;
  TDeferredCommits* outer_;
};

}  // namespace tamboril
