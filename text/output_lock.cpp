/*
 * Locks a folder with flock on a descriptor of the folder itself; TryTake and Take differ in the
 * wait flag they pass to Lock, and fd_ >= 0 means held.
 */
#include "text/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tamboril {

TFolderLock& TFolderLock::operator=(TFolderLock&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

TFolderLock::TState TFolderLock::TryTake(const std::string& dir) { return Lock(dir, false); }

TFolderLock::TState TFolderLock::Take(const std::string& dir) { return Lock(dir, true); }

TFolderLock::TState TFolderLock::Lock(const std::string& dir, bool wait) {
  // A value that already holds a lock answers Taken without looking at dir, so call Release before
  // locking another folder.
  if (fd_ >= 0) return TState::Taken;
  const std::string name = dir.empty() ? std::string(".") : dir;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return TState::Unavailable;
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
      fd_ = fd;
      return TState::Taken;
    }
    if (errno == EINTR) continue;
    // errno is read before close, which may overwrite it.
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? TState::Busy : TState::Unavailable;
  }
}

void TFolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of the open file releases the lock
  fd_ = -1;
}

}  // namespace tamboril
