#include "text/ureport.h"

#include <cstdio>
#include <string>

#include "text/uauxiliares.h"

namespace tamboril {

void ReportLine(std::string_view line) {
  std::string s = ToDisplayText(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stdout);
}

}  // namespace tamboril
