// report: report lines and warnings as a person reads them.
//
// Report texts are stored as the modules store them (Windows-1252 for the
// non-window modules); a person reads them on a terminal in UTF-8, so they
// are converted on the way out. A command gives its report lines and
// warnings through its context (text/command_context.h), which shows them
// with ShowLine unless its caller takes them.
#pragma once

#include <cstdio>
#include <string_view>

namespace tamboril {

/// Writes `line` in UTF-8 and a line end to `out` in one write.
void ShowLine(std::FILE* out, std::string_view line);

}  // namespace tamboril
