// report: report lines on standard output.
//
// Report texts are stored as the modules store them (Windows-1252 for the
// non-window modules); a person reads them on a terminal in UTF-8, so they
// are converted on the way out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

/// A warning for the user (a result that may mislead, a file read in an
/// unusual way). Shown in UTF-8 on standard error, one line per call
/// (`text` may hold several lines), and handed to every live
/// `TWarningCollector` so the window can show it in its summary.
void Warning(std::string_view text);

/// While it lives, every `Warning` is also appended to `Lines()` (as
/// stored, not converted). Collectors nest; each sees every warning.
class TWarningCollector {
 public:
  TWarningCollector();
  ~TWarningCollector();
  TWarningCollector(const TWarningCollector&) = delete;
  TWarningCollector& operator=(const TWarningCollector&) = delete;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  friend void Warning(std::string_view text);
  std::vector<std::string> lines_;
  TWarningCollector* outer_;
};

/// While it lives, the warnings given on this thread are kept in `lines`
/// instead of being shown or collected; the owner gives them later (the
/// worker threads of a parallel pass hand them back to their caller this
/// way, so they appear in a fixed order).
class TWarningSinkScope {
 public:
  explicit TWarningSinkScope(std::vector<std::string>& lines);
  ~TWarningSinkScope();
  TWarningSinkScope(const TWarningSinkScope&) = delete;
  TWarningSinkScope& operator=(const TWarningSinkScope&) = delete;

 private:
  std::vector<std::string>* outer_;
};

}  // namespace tamboril
