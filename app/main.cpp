// tamboril: the desktop window.
//
// Start-up order: the user's number and date formats are saved (before the
// toolkit sets the C library's locale from the environment, which the core
// never reads); MachineEpsilon is computed by the core's static
// initialisation; the spreadsheet hook xf_alinicio is called; stale
// temporary files are removed from the current directory; the window is
// created; the event loop runs until the window closes; xf_alfinal is
// called. A terminating signal removes the
// temporary files of the outputs being written. The earlier configuration calls no spreadsheet hook.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/spreadsheet_hooks.h"
#include "app/main_window.h"
#include "commands/command_support.h"
#include "commands/version.h"
#include "core/configuration.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/temporary_files.h"
#include "text/text_file.h"

int main(int argc, char** argv) {
  // --help and --version are answered before the toolkit starts, so that
  // they need no display.
  const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  const std::string program = argc > 0 ? (slash ? slash + 1 : argv[0]) : "tamboril";
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs(tamboril::VersionText(program).c_str(), stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: %s [--help] [--version] [toolkit options]\n"
          "\n"
          "Opens the window that identifies CEGH stochastic models from series\n"
          "data files and runs every command of tamboril-cli. Outputs are written\n"
          "into the current directory. The window needs a display; the command\n"
          "line (tamboril-cli) and the charts (tamboril-cli plot) do not.\n"
          "\n"
          "  --help     this text\n"
          "  --version  the version and configuration\n",
          program.c_str());
      return 0;
    }
  tamboril::SaveUserFormatsFromEnvironment();
  QApplication app(argc, argv);
  QApplication::setOrganizationName("tamboril");
  QApplication::setApplicationName("tamboril");
  QApplication::setWindowIcon(TamborilIcon());

  TPlanillas planillas;
  if constexpr (tamboril::kConfiguration.SpreadsheetHooks) {
    planillas.Bind(tamboril::ExecutableDir());
    planillas.CallInicio();
  }
  // SIGTERM, SIGINT or SIGHUP (the session ending) remove the temporary
  // files of the outputs being written before the window goes.
  tamboril::RemoveTemporaryFilesOnSignals();
  // Temporary files that interrupted runs could not remove (the window
  // killed, a power cut) are cleared from the output directory, the current
  // one, once the process that made them is gone.
  tamboril::RemoveStaleTemporaryFiles("");
  // The window's context: outputs into the current directory, the user's
  // formats (also in force on this, the window's, thread).
  tamboril::TCommandContext context;
  context.Formats = tamboril::UserFormatsFromEnvironment();
  int status = 0;
  {
    TForm1 form(context);
    form.RestoreSettings();
    form.show();
    status = app.exec();
  }
  if constexpr (tamboril::kConfiguration.SpreadsheetHooks) planillas.CallFinal();
  return status;
}
