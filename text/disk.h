// disk: the operations by which a finished output reaches the disk under its
// name. Every writer goes through one of these, so that a test can stand in
// a disk that fails a chosen write, sync, close, rename or directory sync
// and see what the user would be left with.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tamboril {

/// Each operation behaves as the system call it names: 0 (or the bytes
/// written) on success, -1 with errno set on failure.
class TDiskInterface {
 public:
  virtual ~TDiskInterface() = default;
  /// write(2): writes up to `n` bytes of `p` to `fd`.
  virtual ssize_t Write(int fd, const char* p, size_t n) = 0;
  /// fsync(2): the file's contents reach the disk.
  virtual int Sync(int fd) = 0;
  /// Starts writing what `fd` holds so far to the disk without waiting for
  /// it (sync_file_range(2) with SYNC_FILE_RANGE_WRITE), so that the Sync
  /// at the end finds less to do. Only a hint: nothing fails, and a disk
  /// that does nothing here is as correct.
  virtual void StartWriteback(int /*fd*/) {}
  /// close(2): the descriptor is released whatever the result.
  virtual int Close(int fd) = 0;
  /// rename(2): `from` takes the name `to`, replacing what was there.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  /// Syncs the directory `dir` ("" = the current one), so that the names
  /// renamed into it survive a crash.
  virtual int SyncDirectory(const std::string& dir) = 0;
};

/// The disk of the machine (stateless, shared by every thread).
TDiskInterface& RealDisk();

}  // namespace tamboril
