#include "app/command_worker.h"

#include <QMetaObject>

#include <cstdio>
#include <exception>
#include <utility>

#include "text/report.h"

TCommandWorker::TCommandWorker(tamboril::TCommandContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx) {}

TCommandWorker::~TCommandWorker() {
  if (thread_.joinable()) {
    ctx_.CancelRequested = true;
    thread_.join();
  }
  ctx_.Progress = nullptr;
  ctx_.OnWarning = nullptr;
  ctx_.OnReport = nullptr;
}

bool TCommandWorker::Start(std::function<void()> work) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  running_ = true;
  progress_ = -1;
  warnings_.clear();
  reports_.clear();
  ctx_.CancelRequested = false;
  ctx_.Progress = [this](double fraction) { progress_ = fraction; };
  // Warnings also go to standard error, as on the command line.
  ctx_.OnWarning = [this](std::string_view w) {
    tamboril::ShowLine(stderr, w);
    std::lock_guard<std::mutex> lock(mutex_);
    warnings_.emplace_back(w);
  };
  ctx_.OnReport = [this](std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.emplace_back(line);
  };
  thread_ = std::thread([this, work = std::move(work)] {
    TCommandOutcome o;
    try {
      // The outermost run of the context: what the handler's commands read
      // and write is recorded together, under the user's formats.
      tamboril::TCommandRun run(ctx_);
      work();
      o.Done = true;
      o.Written = ctx_.Files().Written();
    } catch (const tamboril::ECancelled&) {
      o.Cancelled = true;
    } catch (const std::exception& e) {
      o.Error = e.what();
    } catch (...) {
      o.Error = "Error desconocido";
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      o.Warnings = warnings_;
      o.Reports = reports_;
    }
    // Shown on the GUI thread; dropped when the window is gone by then.
    QMetaObject::invokeMethod(this, [this, o = std::move(o)]() mutable { Finish(std::move(o)); },
                              Qt::QueuedConnection);
  });
  return true;
}

void TCommandWorker::Cancel() {
  if (running_) ctx_.CancelRequested = true;
}

void TCommandWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void TCommandWorker::Finish(TCommandOutcome outcome) {
  if (thread_.joinable()) thread_.join();
  running_ = false;
  ctx_.Progress = nullptr;
  ctx_.OnWarning = nullptr;
  ctx_.OnReport = nullptr;
  if (OnFinished) OnFinished(outcome);
}
