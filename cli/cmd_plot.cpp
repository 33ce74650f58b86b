// tamboril-cli plot FILE -o OUT
//
// The command line is Qt-free, so the drawing is done by the program
// tamboril-plot, installed with the window beside tamboril-cli: this
// subcommand checks the arguments, resolves the output against -C DIR,
// runs that program and names the file it wrote.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "text/translation.h"
#include "commands/command_support.h"
#include "core/errors.h"
#include "text/encoding.h"
#include "text/expression.h"
#include "text/text_file.h"

namespace tamboril::cli {
namespace {

// The directory of the running program ("." when it cannot be found).
std::string ProgramDir() {
  const std::string dir = ExecutableDir();
  return dir.empty() ? "." : dir;
}

// Compares without regard to case by lowering only s, so suffix must be given in lower case:
// "Chart.PNG" matches ".png", but nothing would match ".PNG".
bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

int RunPlot(TCliArgs& args, TCommandContext& ctx) {
  const TOptionValues v = args.Take(OptionTableOf("plot"));
  // --series is the choice of a model, validation or scenario forecast;
  // --horizon, 0 when not given, is for a forecast file only.
  const int64_t series = v.Int("--series");
  const int64_t horizon = v.Int("--horizon");
  const int64_t choice = series != 0 ? series : 1;
  const bool noFilter = v.Flag("--no-filter-below");
  const std::string& threshold = v.Text("--threshold");
  const auto pos = args.Positionals(1, 1);
  if (!v.Given("-o")) throw EUsage(Tr("missing -o OUT"));
  std::string output = v.Text("-o");
  RequireInput(pos[0]);
  if (!EndsWith(output, ".png") && !EndsWith(output, ".svg")) throw EUsage(Tr("OUT must end in .png or .svg"));
  if (!noFilter) EvalToReal(Utf8ToCp1252(threshold));  // a threshold that is not a number fails here

  if (!ctx.OutputDir.empty() && output[0] != '/') output = ctx.OutputDir + "/" + output;
  const std::string program = ProgramDir() + "/tamboril-plot";
  if (::access(program.c_str(), X_OK) != 0)
    throw Exception("No encuentro el programa de gr\xE1" "ficos " + program +
                    " (se instala con la ventana, junto a tamboril-cli).");
  std::vector<std::string> a = {program,
                                pos[0],
                                output,
                                "--choice=" + std::to_string(choice),
                                "--seasons=" + v.Text("--seasons"),
                                "--width=" + v.Text("--width"),
                                "--height=" + v.Text("--height")};
  if (horizon != 0) a.push_back("--horizon=" + std::to_string(horizon));
  if (noFilter)
    a.push_back("--no-filter-below");
  else
    a.push_back("--threshold=" + threshold);
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  // The drawing runs as a child, so that the file it wrote is named as
  // every command names its outputs; its status is the command's.
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) throw Exception("No puedo ejecutar " + program + ": " + std::strerror(err));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw Exception("No puedo ejecutar " + program + ": " + std::strerror(errno));
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (rc == 0) Note(Tr("File written:") + (" " + output));
  return rc;
}

const std::string kHelp = HelpWithOptions(
    "plot",
    "usage: tamboril-cli [-C DIR] plot FILE -o OUT [OPTIONS]\n"
    "\n"
    "Draws the chart that the window's panel shows for FILE, without a\n"
    "display, into OUT (PNG, or SVG when OUT ends in .svg; OUT goes to DIR\n"
    "with -C DIR). The kind of FILE is told from its content:\n"
    "  a series data file, \"series_gaussianas.xlt\"  the series over time\n"
    "  a CEGH synthesiser file     deforming functions of one series\n"
    "  \"hurst.xlt\"                 log2(R/S) against log2(m), fitted lines\n"
    "  \"autoco.xlt\"                autocovariance against the lag\n"
    "  \"h2f.xlt\"                   power against frequency (log scale)\n"
    "  \"promedios_mensuales.xlt\"   the twelve monthly means\n"
    "  \"PronosticoNino34-0712.xlt\" observed, forecast mean, 20-80 % band\n"
    "  \"validacion.xlt\"            historical and synthetic statistics\n"
    "  \"seleccion_orden.xlt\"       AIC and BIC against the order\n"
    "  \"pronostico.xlt\"            forecast fan (5-95 and 20-80 %, median,\n"
    "                              mean) after the last observed years\n"
    "  \"validacion_planificacion.xlt\" drought durations and deficits,\n"
    "                              storage-yield, autocorrelation and the\n"
    "                              flow-duration curve, history beside the\n"
    "                              scenarios' band (--series N)\n"
    "  \"backtest.xlt\"              rank histogram, CRPS against the step\n"
    "\n"
    "Options:\n",
    "\n"
    "The drawing is done by tamboril-plot, installed with the window beside\n"
    "tamboril-cli; without it the command fails with exit status 1.\n");

const TCliRegistrar reg({"plot", "draw the chart of a result file as PNG or SVG", kHelp.c_str(), RunPlot});

}  // namespace
}  // namespace tamboril::cli
