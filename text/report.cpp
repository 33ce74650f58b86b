#include "text/report.h"

#include <cstdio>
#include <string>

#include "text/encoding.h"

namespace tamboril {

namespace {
int g_to_stderr = 0;
TWarningCollector* g_collector = nullptr;
thread_local std::vector<std::string>* t_sink = nullptr;
}  // namespace

TReportToStderr::TReportToStderr() { ++g_to_stderr; }
TReportToStderr::~TReportToStderr() { --g_to_stderr; }

void ReportLine(std::string_view line) {
  std::string s = ToDisplayText(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), g_to_stderr ? stderr : stdout);
}

TWarningCollector::TWarningCollector() : outer_(g_collector) { g_collector = this; }
TWarningCollector::~TWarningCollector() { g_collector = outer_; }

void Warning(std::string_view text) {
  if (t_sink) {
    t_sink->emplace_back(text);
    return;
  }
  std::string s = ToDisplayText(text);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
  for (TWarningCollector* c = g_collector; c; c = c->outer_) c->lines_.emplace_back(text);
}

TWarningSinkScope::TWarningSinkScope(std::vector<std::string>& lines) : outer_(t_sink) { t_sink = &lines; }
TWarningSinkScope::~TWarningSinkScope() { t_sink = outer_; }

}  // namespace tamboril
