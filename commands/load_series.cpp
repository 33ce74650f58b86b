// "Leer datos básicos": loads the series data file named in the window.
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/series_file.h"

namespace tamboril {

std::unique_ptr<TSeriesDeDatos> LeerDatosBasicos(const std::string& seriesFile) {
  TCommandEntry entry;
  // The caller has released the object loaded before, so a failed read
  // leaves nothing loaded.
  return std::make_unique<TSeriesDeDatos>(TSeriesDeDatos::LoadFromFile(seriesFile));
}

}  // namespace tamboril
