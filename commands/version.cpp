/*
 * Builds the --version text from the build's TAMBORIL_VERSION, or "unknown" when the build defines
 * none, and the configuration's name.
 */
#include "commands/version.h"

#include "core/configuration.h"
#include "core/errors.h"

#ifndef TAMBORIL_VERSION
#define TAMBORIL_VERSION "unknown"
#endif

namespace tamboril {

const char* ProjectVersion() { return TAMBORIL_VERSION; }

std::string VersionText(const std::string& program) {
  return program + " (tamboril) " + ProjectVersion() + "\n" +
         kConfiguration.VersionName + "\n";
}

}  // namespace tamboril
