#include "core/thread_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"

namespace tamboril {

namespace {

// More threads than this are never started, whatever is asked.
constexpr int32_t kMaxThreads = 512;

// One ParallelFor being run by the pool.
struct TJob {
  const std::function<void(int64_t)>* body = nullptr;
  int64_t n = 0;
  size_t workers = 0;  // pool threads taking part besides the caller
  std::atomic<int64_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex m;
  int64_t errorIndex = INT64_MAX;
  std::exception_ptr error;
  int flags = 0;
};

thread_local bool t_inBody = false;

// Runs indices of the job until none is left, keeping the thread's own
// floating-point flags out of the job's and the job's out of the thread's.
void RunIndices(TJob& job) {
  const int saved = std::fetestexcept(FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  t_inBody = true;
  while (!job.stop.load(std::memory_order_relaxed)) {
    const int64_t i = job.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= job.n) break;
    try {
      (*job.body)(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(job.m);
      if (i < job.errorIndex) {
        job.errorIndex = i;
        job.error = std::current_exception();
      }
      job.stop.store(true, std::memory_order_relaxed);
    }
  }
  t_inBody = false;
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  {
    std::lock_guard<std::mutex> lock(job.m);
    job.flags |= raised;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  if (saved) std::feraiseexcept(saved);
}

}  // namespace

struct TThreadPool::TWorkers {
 public:
  ~TWorkers() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Runs the job on `workers` pool threads and the calling one.
  void Run(TJob& job, size_t workers) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (threads_.size() < workers) {
        // Workers start with every signal blocked (a thread inherits the
        // mask of its creator), so SIGINT and SIGTERM reach the thread that
        // runs the command: its handler then cannot run while that thread
        // holds signals back to register a temporary file.
        struct TAllSignalsBlocked {
          sigset_t old;
          TAllSignalsBlocked() {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &old);
          }
          ~TAllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
        } blocked;
        while (threads_.size() < workers) {
          const size_t id = threads_.size();
          threads_.emplace_back([this, id] { Loop(id); });
        }
      }
      job.workers = workers;
      job_ = &job;
      active_ = workers;
      ++generation_;
    }
    wake_.notify_all();
    RunIndices(job);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return active_ == 0; });
    job_ = nullptr;
  }

  std::mutex& InUse() { return inUse_; }

 private:
  void Loop(size_t id) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      TJob* job = job_;
      if (!job || id >= job->workers) continue;
      lock.unlock();
      RunIndices(*job);
      lock.lock();
      if (--active_ == 0) done_.notify_all();
    }
  }

  std::mutex m_, inUse_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  TJob* job_ = nullptr;
  uint64_t generation_ = 0;
  size_t active_ = 0;
  bool quit_ = false;
};


int32_t MachineThreadCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n >= 1) return n < kMaxThreads ? n : kMaxThreads;
  }
  const unsigned h = std::thread::hardware_concurrency();
  return h >= 1 ? static_cast<int32_t>(h < kMaxThreads ? h : kMaxThreads) : 1;
}

TThreadPool::TThreadPool(int32_t n) : workers_(std::make_unique<TWorkers>()) {
  if (n < 0) throw ERangeError();
  const int32_t capped = n < kMaxThreads ? n : kMaxThreads;
  threads_ = capped > 0 ? capped : MachineThreadCount();
}

TThreadPool::~TThreadPool() = default;

void ParallelFor(TThreadPool& pool, int64_t n, const std::function<void(int64_t)>& body) {
  if (n <= 0) return;
  const int64_t threads = std::min<int64_t>(pool.Threads(), n);
  TThreadPool::TWorkers& workers = *pool.workers_;
  std::unique_lock<std::mutex> use(workers.InUse(), std::defer_lock);
  if (threads <= 1 || t_inBody || !use.try_lock()) {
    for (int64_t i = 0; i < n; ++i) body(i);
    return;
  }
  TJob job;
  job.body = &body;
  job.n = n;
  workers.Run(job, static_cast<size_t>(threads - 1));
  use.unlock();
  // What the indices left behind, as a run one after another would: the
  // flags and the error of the first index that failed.
  if (job.flags) std::feraiseexcept(job.flags);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace tamboril
