// version: how every program introduces itself with --version.
#pragma once

#include <string>

namespace tamboril {

/// The project's version (from the build).
const char* ProjectVersion();

/// "PROGRAM (tamboril) VERSION" and a second line naming the configuration
/// the program was built in ("current configuration" or "earlier
/// configuration"), each ending in "\n".
std::string VersionText(const std::string& program);

}  // namespace tamboril
