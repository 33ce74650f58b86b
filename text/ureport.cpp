/*
 * Writes report lines and warnings as display text; a nesting counter picks stdout or stderr for
 * report lines, and a chain of living collectors stores each warning unconverted.
 */
#include "text/ureport.h"

#include <cstdio>
#include <string>

#include "text/uauxiliares.h"

namespace tamboril {

namespace {
int g_to_stderr = 0;
TWarningCollector* g_collector = nullptr;
}

TReportToStderr::TReportToStderr() { ++g_to_stderr; }
TReportToStderr::~TReportToStderr() { --g_to_stderr; }

void ReportLine(std::string_view line) {
  std::string s = ToDisplayText(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), g_to_stderr ? stderr : stdout);
}

TWarningCollector::TWarningCollector() : outer_(g_collector) { g_collector = this; }
// Collectors must end in reverse order of creation, or g_collector could point at a dead one.
TWarningCollector::~TWarningCollector() { g_collector = outer_; }

void Warning(std::string_view text) {
  std::string s = ToDisplayText(text);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
  for (TWarningCollector* c = g_collector; c; c = c->outer_) c->lines_.emplace_back(text);
}

}  // namespace tamboril
