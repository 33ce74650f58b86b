/*
 * Converts each report line to UTF-8 and writes it in one call, to standard error while a nesting
 * counter is above zero.
 */
#include "text/ureport.h"

#include <cstdio>
#include <string>

#include "text/uauxiliares.h"

namespace tamboril {

namespace {
int g_to_stderr = 0;
}

TReportToStderr::TReportToStderr() { ++g_to_stderr; }
TReportToStderr::~TReportToStderr() { --g_to_stderr; }

void ReportLine(std::string_view line) {
  std::string s = ToDisplayText(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), g_to_stderr ? stderr : stdout);
}

}  // namespace tamboril
