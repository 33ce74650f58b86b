#include "text/file_commit.h"

#include <cerrno>

#include "text/temporary_files.h"

namespace tamboril {

namespace {

// fsync on a file system that cannot sync (EINVAL) or on a read-only one
// (EROFS, nothing to sync) is no failure of the output.
bool SyncFailed(int rc) { return rc != 0 && errno != EINVAL && errno != EROFS; }

// Blocks of at least this size are handed on to the disk as written.
constexpr size_t kWritebackBytes = size_t(256) << 10;

}  // namespace

int WriteAll(TDiskInterface& disk, int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = disk.Write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A large block starts on its way to the disk at once: the file's final
  // sync then overlaps with the formatting of what follows.
  if (bytes.size() >= kWritebackBytes) disk.StartWriteback(fd);
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int SyncDirectoryOf(TDiskInterface& disk, const std::string& dir) {
  return SyncFailed(disk.SyncDirectory(dir)) ? errno : 0;
}

int CommitTemporaryFile(TDiskInterface& disk, int fd, std::string_view rest, const std::string& temp, int slot,
                        const std::string& name, bool syncDirectory, bool& renamed) {
  renamed = false;
  int err = WriteAll(disk, fd, rest);
  if (err == 0 && SyncFailed(disk.Sync(fd))) err = errno;
  if (disk.Close(fd) != 0 && err == 0) err = errno;
  {
    TSignalsHeld held;
    if (err == 0 && disk.Rename(temp, name) != 0) err = errno;
    if (err != 0) {
      RemoveTemporaryFile(temp, slot);
      return err;
    }
    FreeTemporarySlot(slot);
  }
  renamed = true;
  return syncDirectory ? SyncDirectoryOf(disk, DirectoryOf(temp)) : 0;
}

}  // namespace tamboril
