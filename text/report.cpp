/*
 * Converts a report line to display text and writes it with its newline.
 */
#include "text/report.h"

#include <string>

#include "text/encoding.h"

namespace tamboril {

void ShowLine(std::FILE* out, std::string_view line) {
  std::string s = ToDisplayText(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), out);
}

}  // namespace tamboril
