#include "text/deferred_commits.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "text/command_files.h"
#include "text/file_commit.h"
#include "text/temporary_files.h"

namespace tamboril {

// The writers of a scope hand their writes, and at Close() their commit, to
// the scope's thread as jobs, done in the order given.
struct TDeferredCommits::TState {
  std::thread::id owner;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<TJob> queue;
  size_t pending = 0;       // handed over and not yet done
  size_t queuedBytes = 0;   // of the writes waiting
  size_t queuedCommits = 0; // closed files not yet committed
  bool stop = false;
  std::exception_ptr error;  // the first failure
  std::vector<std::pair<std::string, TCommandFiles*>> done;  // renamed and synced, in order; recorded where
  std::thread worker;
};

namespace {

// The scope of this thread: writers made on another thread never see it.
thread_local TDeferredCommits* g_deferred = nullptr;

// Bytes of writes that may wait for the background thread; the command
// waits beyond them, so memory stays bounded whatever the files' sizes.
constexpr size_t kMaxQueuedBytes = size_t(32) << 20;
// Closed files waiting for their commit: each holds a descriptor and a
// place in the table of temporary files until then, so a command that
// closes many small files waits beyond these.
constexpr size_t kMaxQueuedCommits = 16;

// A file renamed onto its target whose directory is not synced yet.
struct TRenamed {
  TDiskInterface* disk;
  std::string dir, name, shown;
  TCommandFiles* recorded;
};

std::exception_ptr InOutError(int err, const std::string& shown) {
  try {
    errno = err;
    RaiseInOutError(shown);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Syncs each directory of `renamed` once. Returns the files whose names are
// now on the disk, in order, and sets `error` for the first file of a
// directory that failed to sync.
std::vector<std::pair<std::string, TCommandFiles*>> SyncDirectories(const std::vector<TRenamed>& renamed,
                                                          std::exception_ptr& error) {
  struct TDir {
    TDiskInterface* disk;
    const std::string* dir;
    int err;
  };
  std::vector<TDir> dirs;  // few: a command writes into one or two
  std::vector<std::pair<std::string, TCommandFiles*>> synced;
  for (const TRenamed& r : renamed) {
    const TDir* d = nullptr;
    for (const TDir& x : dirs)
      if (x.disk == r.disk && *x.dir == r.dir) d = &x;
    if (!d) {
      dirs.push_back({r.disk, &r.dir, SyncDirectoryOf(*r.disk, r.dir)});
      d = &dirs.back();
    }
    if (d->err == 0)
      synced.emplace_back(r.name, r.recorded);
    else if (!error)
      error = InOutError(d->err, r.shown);
  }
  return synced;
}

}  // namespace

TDeferredCommits* TDeferredCommits::OfThisThread() {
  return g_deferred && g_deferred->state_->owner == std::this_thread::get_id() ? g_deferred : nullptr;
}

TDeferredCommits::TDeferredCommits() : state_(std::make_unique<TState>()), outer_(g_deferred) {
  // What an enclosing scope has pending is done first, so that its files
  // cannot be renamed over the newer ones of this scope.
  if (outer_) outer_->Wait(false);
  TState& st = *state_;
  st.owner = std::this_thread::get_id();
  // Interrupts go to the command's thread, whose handler removes the
  // temporary files still listed: the background thread starts with them
  // blocked.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  st.worker = std::thread([&st] {
    // Renamed files whose directory waits for its sync: it is done once for
    // all of them when no job is left, before the last one counts as done.
    std::vector<TRenamed> unsynced;
    std::unique_lock<std::mutex> lock(st.mutex);
    for (;;) {
      st.changed.wait(lock, [&st] { return st.stop || !st.queue.empty(); });
      if (st.queue.empty()) return;
      TJob job = std::move(st.queue.front());
      st.queue.pop_front();
      const bool failedBefore = static_cast<bool>(st.error);
      lock.unlock();
      int err = 0;
      bool renamed = false;
      switch (job.kind) {
        case TJob::kWrite:
          if (!failedBefore) err = WriteAll(*job.disk, job.fd, job.bytes);
          break;
        case TJob::kCommit:
          if (!failedBefore) {
            err = CommitTemporaryFile(*job.disk, job.fd, {}, job.temp, job.slot, job.name, false, renamed);
          } else {
            job.disk->Close(job.fd);
            RemoveTemporaryFile(job.temp, job.slot);
          }
          break;
        case TJob::kDiscard:
          job.disk->Close(job.fd);
          RemoveTemporaryFile(job.temp, job.slot);
          break;
      }
      const std::exception_ptr error = err != 0 ? InOutError(err, job.shown) : nullptr;
      if (renamed)
        unsynced.push_back({job.disk, DirectoryOf(job.temp), std::move(job.name), std::move(job.shown), job.recorded});
      const size_t written = job.kind == TJob::kWrite ? job.bytes.size() : 0;
      std::string().swap(job.bytes);
      lock.lock();
      if (error && !st.error) st.error = error;
      st.queuedBytes -= written;
      if (job.kind != TJob::kWrite) --st.queuedCommits;
      if (st.queue.empty() && !unsynced.empty()) {
        st.changed.notify_all();
        std::vector<TRenamed> batch;
        batch.swap(unsynced);
        lock.unlock();
        std::exception_ptr syncError;
        auto synced = SyncDirectories(batch, syncError);
        lock.lock();
        if (syncError && !st.error) st.error = syncError;
        for (auto& d : synced) st.done.push_back(std::move(d));
      }
      --st.pending;
      st.changed.notify_all();
    }
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  g_deferred = this;
}

TDeferredCommits::~TDeferredCommits() {
  Wait(false);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  state_->worker.join();
  g_deferred = outer_;
}

void TDeferredCommits::Finish() { Wait(true); }

void TDeferredCommits::Add(TJob job) {
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (job.kind == TJob::kWrite) {
      state_->changed.wait(lock, [this] { return state_->queuedBytes < kMaxQueuedBytes || state_->error; });
    } else {
      state_->changed.wait(lock, [this] { return state_->queuedCommits < kMaxQueuedCommits || state_->error; });
    }
    // After a failure the command stops at its next write or close, as it
    // would have at the failing one; a discarded file is still removed.
    if (state_->error && job.kind != TJob::kDiscard) {
      const std::exception_ptr error = state_->error;
      lock.unlock();
      if (job.kind == TJob::kCommit) {
        job.disk->Close(job.fd);
        RemoveTemporaryFile(job.temp, job.slot);
      }
      std::rethrow_exception(error);
    }
    if (job.kind == TJob::kWrite)
      state_->queuedBytes += job.bytes.size();
    else
      ++state_->queuedCommits;
    state_->queue.push_back(std::move(job));
    ++state_->pending;
  }
  state_->changed.notify_all();
}

void TDeferredCommits::ThrowIfFailed() {
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    error = state_->error;
  }
  if (error) std::rethrow_exception(error);
}

void TDeferredCommits::Wait(bool rethrow) {
  std::vector<std::pair<std::string, TCommandFiles*>> done;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->pending == 0; });
    done.swap(state_->done);
    error = state_->error;
  }
  // Recorded here, on the command's thread, in the order of the closes.
  for (const auto& [name, recorded] : done)
    if (recorded) recorded->RecordWritten(name);
  if (rethrow && error) std::rethrow_exception(error);
}

}  // namespace tamboril

