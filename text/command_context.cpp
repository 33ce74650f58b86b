/*
 * Gives a command its output places, thread pool, warnings, reports and progress from one context.
 * TCommandRun brackets a command and depth_ counts nested runs, so the outermost one clears old
 * records at its start and releases the folder locks at its end. Both output places record into
 * the same files_, and mutex_ guards the warnings and the depth.
 */
#include "text/command_context.h"

#include <cfenv>
#include <cstdio>

#include "text/report.h"

namespace tamboril {

TCommandContext::TCommandContext(std::string outputDir) : OutputDir(std::move(outputDir)) {}

TCommandContext::~TCommandContext() = default;

TOutputPlace TCommandContext::Output() { return TOutputPlace(OutputDir).WithDisk(*Disk).RecordingInto(files_); }

TOutputPlace TCommandContext::OutputAsGiven() {
  return TOutputPlace::AsGiven(OutputDir).WithDisk(*Disk).RecordingInto(files_);
}

TThreadPool& TCommandContext::Pool() {
  // Changing Threads from 4 to 8 destroys the old pool here, so a reference returned earlier must
  // not outlive the change.
  if (!pool_ || poolThreads_ != Threads) {
    pool_ = std::make_unique<TThreadPool>(Threads);
    poolThreads_ = Threads;
  }
  return *pool_;
}

void TCommandContext::Warn(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  warnings_.emplace_back(text);
  // The handler runs with mutex_ held, so it must not call Warn or Warnings on this context.
  if (OnWarning)
    OnWarning(text);
  else
    ShowLine(stderr, text);
}

std::vector<std::string> TCommandContext::Warnings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return warnings_;
}

void TCommandContext::Report(std::string_view line) {
  if (OnReport)
    OnReport(line);
  else
    ShowLine(ReportsToStderr ? stderr : stdout, line);
}

namespace {
// Restores the saved flags when the scope ends, also when the callback
// throws.
struct TSavedFlags {
  std::fexcept_t flags;
  TSavedFlags() { std::fegetexceptflag(&flags, FE_ALL_EXCEPT); }
  ~TSavedFlags() { std::fesetexceptflag(&flags, FE_ALL_EXCEPT); }
};
}  // namespace

void TCommandContext::ReportProgress(double fraction) {
  // Tested before Progress, so cancelling works with no callback set.
  if (CancelRequested.load(std::memory_order_relaxed)) throw ECancelled();
  if (!Progress) return;
  TSavedFlags saved;
  Progress(fraction);
}

TCommandRun::TCommandRun(TCommandContext& ctx) : ctx_(ctx), formats_(ctx.Formats) {
  std::lock_guard<std::mutex> lock(ctx.mutex_);
  if (ctx.depth_++ == 0) {
    ctx.files_.Clear();
    ctx.warnings_.clear();
  }
}

TCommandRun::~TCommandRun() {
  std::lock_guard<std::mutex> lock(ctx_.mutex_);
  // The folders written into are free for another command once the
  // outermost command has ended.
  if (--ctx_.depth_ == 0) ctx_.files_.ReleaseFolders();
}

}  // namespace tamboril
