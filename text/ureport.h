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

}  // namespace tamboril
