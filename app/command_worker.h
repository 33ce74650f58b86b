// command_worker: one window command at a time on a thread of its own.
//
// The window's commands take seconds to minutes; run on the GUI thread they
// would freeze the window. TCommandWorker runs a command function on a
// worker thread with the window's TCommandContext: the context's progress
// goes into a value the window polls, its warnings and report lines are
// collected there, and when the command ends the outcome is handed to the
// GUI thread (OnFinished), where the window shows it. Widgets are never
// touched from the worker.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/command_context.h"

/// How a command ended, and what it said while it ran.
struct TCommandOutcome {
  bool Done = false;        // finished normally
  bool Cancelled = false;   // stopped by the user (ECancelled)
  std::string Error;        // the message of the exception that stopped it (as stored)
  std::vector<std::string> Warnings;  // as stored
  std::vector<std::string> Reports;   // report lines, as stored
  std::vector<std::string> Written;   // files the command completed
};

class TCommandWorker : public QObject {
  Q_OBJECT

 public:
  explicit TCommandWorker(tamboril::TCommandContext& ctx, QObject* parent = nullptr);
  /// Cancels a running command and waits for its thread.
  ~TCommandWorker() override;

  /// Starts `work` on a new thread (false, doing nothing, while another
  /// command runs). OnFinished is called on this object's thread after it.
  bool Start(std::function<void()> work);
  bool Running() const { return running_; }
  /// Asks the running command to stop at its next step.
  void Cancel();
  /// The last progress the command reported, in [0, 1]; negative before
  /// the first report.
  double Progress() const { return progress_.load(); }
  /// Waits until the running command's thread has ended, without showing
  /// its outcome (the window is closing).
  void Join();

  std::function<void(const TCommandOutcome&)> OnFinished;

 private:
  void Finish(TCommandOutcome outcome);

  tamboril::TCommandContext& ctx_;
  std::thread thread_;
  bool running_ = false;
  std::atomic<double> progress_{-1};
  std::mutex mutex_;
  std::vector<std::string> warnings_, reports_;
};
