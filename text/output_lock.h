// output_lock: one command at a time writes into a folder. A command takes
// an advisory lock (flock) on every folder it writes into, the folder itself
// opened for reading, so that no file is added to it; the lock lasts from
// its first output there to its end, so two commands writing one folder at
// once never leave a mix of their outputs: the second waits for the first,
// or fails when asked not to wait. Every command of this program, from the
// command line or the window, takes it the same way.
#pragma once

#include <string>

namespace tamboril {

/// The lock of one folder, held while the value lives (or until Release).
class TFolderLock {
 public:
  enum class TState {
    Taken,       // this value holds the folder's lock
    Busy,        // another command (process or context) holds it
    Unavailable  // the folder cannot be opened or locked: not locked
  };

  TFolderLock() = default;
  ~TFolderLock() { Release(); }
  TFolderLock(TFolderLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  TFolderLock& operator=(TFolderLock&& o) noexcept;
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  /// Takes the lock of `dir` ("" = the current directory) if it is free.
  TState TryTake(const std::string& dir);
  /// Takes the lock of `dir`, waiting for the command that holds it.
  TState Take(const std::string& dir);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  TState Lock(const std::string& dir, bool wait);
  int fd_ = -1;
};

}  // namespace tamboril
