#include "text/disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tamboril {

namespace {

class TRealDisk final : public TDiskInterface {
 public:
  ssize_t Write(int fd, const char* p, size_t n) override { return ::write(fd, p, n); }
  int Sync(int fd) override { return ::fsync(fd); }
  void StartWriteback(int fd) override {
    const int err = errno;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    errno = err;
  }
  int Close(int fd) override { return ::close(fd); }
  int Rename(const std::string& from, const std::string& to) override { return ::rename(from.c_str(), to.c_str()); }
  int SyncDirectory(const std::string& dir) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // A directory that may be written but not read cannot be opened to
      // be synced: its names reach the disk when the file system commits.
      if (errno == EACCES || errno == EPERM) return 0;
      return -1;
    }
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    errno = err;
    return rc;
  }
};

}  // namespace

TDiskInterface& RealDisk() {
  static TRealDisk disk;
  return disk;
}

}  // namespace tamboril
