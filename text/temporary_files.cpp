/*
 * Creates, lists and removes this process's temporary files, and clears out those left by dead
 * processes. CreateTemporaryFile puts the path in a free slot of a fixed table, which a signal
 * handler walks without locking to unlink what is listed. Slots are taken and freed under a mutex.
 * The process id in the name lets a later run tell whether the maker still exists.
 */
#include "text/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "text/text_reader.h"

namespace tamboril {

namespace {

constexpr int kSlots = 64;
char g_tempPaths[kSlots][PATH_MAX];
volatile sig_atomic_t g_tempUsed[kSlots];
std::mutex g_tempMutex;
constexpr const char* kTempMark = ".tamboril";

int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(g_tempMutex);
  for (int i = 0; i < kSlots; ++i)
    if (!g_tempUsed[i]) {
      std::memcpy(g_tempPaths[i], path.c_str(), path.size() + 1);
      // The flag is set after the path is copied, because the signal handler reads the table
      // without the mutex and unlinks the path behind a set flag.
      g_tempUsed[i] = 1;
      return i;
    }
  return -1;  // not listed: left for the clean-up of a later run
}

void FreeSlot(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(g_tempMutex);
  g_tempUsed[slot] = 0;
}

}  // namespace

void RemoveTemporaryFilesNow() {
  for (int i = 0; i < kSlots; ++i)
    if (g_tempUsed[i]) ::unlink(g_tempPaths[i]);
}

// In out.txt.tamboril123-aB3xYz the mark is at 7, the digits stop at the dash and six
// alphanumerics remain: true. A name that begins with the mark has no target before it: false.
bool IsTemporaryFileName(const std::string& name) {
  const size_t m = name.rfind(kTempMark);
  if (m == std::string::npos || m == 0) return false;
  size_t i = m + std::strlen(kTempMark);
  const size_t digits = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == digits || i >= name.size() || name[i] != '-') return false;
  ++i;
  if (name.size() - i != 6) return false;
  for (; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

int RemoveStaleTemporaryFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  const int dfd = ::dirfd(d);
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryFileName(name)) continue;
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const size_t m = name.rfind(kTempMark) + std::strlen(kTempMark);
    const long pid = std::strtol(name.c_str() + m, nullptr, 10);
    // With pid 0, kill would probe this process's own group instead of one process.
    if (pid <= 0 || pid == ::getpid()) continue;
    // A process that still exists (or that we may not signal) may be
    // writing it; one that is gone never will, however recent its file.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

namespace {
// Leaves through _exit, since exit would run atexit handlers and flush stdio, which a signal
// handler may not do; SIGINT (2) gives status 130.
extern "C" void RemoveTemporariesAndExit(int sig) {
  RemoveTemporaryFilesNow();
  ::_exit(128 + sig);
}
}  // namespace

void RemoveTemporaryFilesOnSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = RemoveTemporariesAndExit;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    // A signal ignored by whoever started us stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

// Adds to the calling thread's mask and keeps the earlier one in old_, so a nested scope ends
// without unblocking what the outer one holds.
TSignalsHeld::TSignalsHeld() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : kTerminatingSignals) sigaddset(&s, sig);
  pthread_sigmask(SIG_BLOCK, &s, &old_);
}

TSignalsHeld::~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int CreateTemporaryFile(const std::string& dir, const std::string& fileName, std::string& temp, int& slot) {
  // The name is cut so that the suffix fits in a file name.
  const std::string base = BaseName(fileName).substr(0, 200);
  temp = dir + base + kTempMark + std::to_string(::getpid()) + "-XXXXXX";
  // Spans both calls: a signal handled on this thread between them would leave a file that is not
  // listed.
  TSignalsHeld held;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  slot = fd >= 0 ? TakeSlot(temp) : -1;
  return fd;
}

void FreeTemporarySlot(int slot) { FreeSlot(slot); }

void RemoveTemporaryFile(const std::string& temp, int slot) {
  TSignalsHeld held;
  ::unlink(temp.c_str());
  FreeSlot(slot);
}

}  // namespace tamboril
