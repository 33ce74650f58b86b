// ureport: report lines on standard output.
//
// Report texts are stored as the modules store them (Windows-1252 for the
// non-window modules); a person reads them on a terminal in UTF-8, so they
// are converted on the way out.
#pragma once

#include <string_view>

namespace tamboril {

/// Writes `line` and a line end to standard output, shown in UTF-8.
void ReportLine(std::string_view line);

/// While it lives, report lines go to standard error instead (for a
/// command whose standard output carries a table of its own).
class TReportToStderr {
 public:
  TReportToStderr();
  ~TReportToStderr();
  TReportToStderr(const TReportToStderr&) = delete;
  TReportToStderr& operator=(const TReportToStderr&) = delete;
};

}  // namespace tamboril
