// tamboril-cli [-C DIR] [--no-wait] COMMAND [OPTIONS] [FILE]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <map>

#include "cli/cli.h"
#include "commands/command_support.h"
#include "commands/version.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/encoding.h"
#include "text/text_file.h"
#include "text/text_reader.h"
#include "text/translation.h"

namespace tamboril::cli {

namespace {
std::map<std::string, TCliCommand>& Registry() {
  static std::map<std::string, TCliCommand> r;
  return r;
}
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string g_program = "tamboril-cli";

// `text` with the program's own name where it says "tamboril-cli" (but in
// "tamboril-cli-COMMAND", a man page's name): a copy of the program under
// another name (tamboril-cli-earlier) introduces itself by that name.
std::string AsProgram(const std::string& text) {
  static const std::string kName = "tamboril-cli";
  if (g_program == kName) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(kName); at != std::string::npos; at = text.find(kName, at + kName.size())) {
    const size_t end = at + kName.size();
    if (end < text.size() && text[end] == '-') continue;
    out.append(text, from, at - from).append(g_program);
    from = end;
  }
  return out.append(text, from, std::string::npos);
}

void PutText(const std::string& text, std::FILE* f) {
  const std::string t = AsProgram(text);
  std::fwrite(t.data(), 1, t.size(), f);
}

void PrintOverview(std::FILE* f) {
  std::string text;
  auto add = [&text](const char* part) { text += Tr(part); };
  add(
               "usage: tamboril-cli [-C DIR] [--no-wait] COMMAND [OPTIONS] [FILE]\n"
               "\n"
               "Identifies CEGH stochastic models from series data files and analyses\n"
               "series and stored models. Outputs are written into the current\n"
               "directory, or into DIR with -C DIR (input file names stay relative to\n"
               "the directory the command was started in).\n"
               "\n"
               "Every output is written under a temporary name and takes its own name\n"
               "only when complete; the files a command wrote are named on standard\n"
               "error. An output that is one of the command's inputs is refused.\n"
               "\n"
               "One command at a time writes into a directory: a command takes an\n"
               "advisory lock (flock) on each directory it writes into until it ends. A\n"
               "second command that would write there waits for the first, saying so\n"
               "on standard error; with --no-wait it fails instead (exit 1).\n"
               "\n"
               "Exit status: 0 on success, 1 when the command fails (its message goes\n"
               "to standard error), 2 on a usage error, 128 + the signal's number when\n"
               "ended by SIGINT (130), SIGTERM (143), SIGHUP (129) or SIGPIPE (141, its\n"
               "standard output closed by the reader of a pipe); the temporary files\n"
               "are removed first and the outputs completed before are kept.\n"
               "\n"
               "Commands:\n");
  for (const auto& [name, c] : Registry()) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-16s %s\n", name.c_str(), Tr(c.Summary));
    text += line;
  }
  add("\nRun 'tamboril-cli COMMAND --help' for the options of a command, and\n"
               "'tamboril-cli --version' for the version and configuration.\n"
               "\n"
               "Documentation: the series data file, the CEGH model file and a guide\n"
               "from a CSV table to a validated model are in docs/ of the source tree,\n"
               "installed in share/doc/tamboril; man pages: 'man tamboril-cli' and\n"
               "'man tamboril-cli-COMMAND'.\n");
  PutText(text, f);
}

// SIGINT, SIGTERM, SIGHUP and SIGPIPE (standard output or error closed by
// the reader of a pipe): the temporary files of outputs being written are
// removed and the program ends with 128 + the signal's number, as a shell
// reports an interrupted command. The outputs completed before stay.
extern "C" void OnTerminatingSignal(int sig) {
  tamboril::RemoveTemporaryFilesNow();
  ::_exit(128 + sig);
}

void InstallSignalHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminatingSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kTerminatingSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kTerminatingSignals) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a background job of a
    // non-interactive shell, a parent that wants EPIPE) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

// The files a command wrote, on one line of standard error, named as the
// user reaches them from where the command was started.
void ReportWritten(const std::vector<std::string>& files, const std::string& startDir) {
  if (files.empty()) return;
  std::string line = Tr(files.size() == 1 ? "File written:" : "Files written:");
  const std::string prefix = startDir.empty() ? std::string() : startDir + "/";
  for (const std::string& f : files) {
    line += ' ';
    line += !prefix.empty() && f.compare(0, prefix.size(), prefix) == 0 ? f.substr(prefix.size()) : f;
  }
  Note(line);
}

// The catalogue of the command line's texts: installed beside the program
// (<prefix>/bin and <prefix>/share/locale), else, run from the build tree,
// the one the build compiled.
std::string LocaleDir() {
  const std::string exe = ExecutableDir();
  const std::string installed = exe.empty() ? std::string("/usr/share/locale") : exe + "/../share/locale";
#ifdef TAMBORIL_BUILD_LOCALE_DIR
  if (!FileExists(installed + "/es/LC_MESSAGES/" + kTextDomain + ".mo")) return TAMBORIL_BUILD_LOCALE_DIR;
#endif
  return installed;
}

std::string StartDir() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}
}  // namespace

TCliRegistrar::TCliRegistrar(const TCliCommand& command) { Registry()[command.Name] = command; }

// Removes every occurrence, so a repeated flag is harmless. After an erase the next argument has
// moved into position i, which is why i advances only in the other branch.
bool TCliArgs::Flag(const std::string& name) {
  bool found = false;
  for (size_t i = 0; i < args_.size();) {
    if (args_[i] == name) {
      args_.erase(args_.begin() + static_cast<long>(i));
      found = true;
    } else {
      ++i;
    }
  }
  return found;
}

std::optional<std::string> TCliArgs::Value(const std::string& name) {
  std::optional<std::string> v;
  for (size_t i = 0; i < args_.size();) {
    if (args_[i] == name) {
      if (i + 1 >= args_.size()) throw EUsage(TrFormat("option %1 needs a value", {name}));
      v = args_[i + 1];
      args_.erase(args_.begin() + static_cast<long>(i), args_.begin() + static_cast<long>(i) + 2);
    } else if (args_[i].rfind(name + "=", 0) == 0) {
      v = args_[i].substr(name.size() + 1);
      args_.erase(args_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return v;
}

std::vector<std::string> TCliArgs::Positionals(size_t min, size_t max) {
  std::vector<std::string> pos;
  for (size_t i = 0; i < args_.size(); ++i) {
    const std::string& a = args_[i];
    if (a == "--") {
      pos.insert(pos.end(), args_.begin() + static_cast<long>(i) + 1, args_.end());
      break;
    }
    // Options are spelt with "--"; a single dash may begin an argument
    // (an expression such as -SQRT(4), a negative number).
    if (a.size() > 2 && a[0] == '-' && a[1] == '-') throw EUsage(TrFormat("unknown option %1", {a}));
    if (a.size() == 2 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1])))
      throw EUsage(TrFormat("unknown option %1", {a}));
    pos.push_back(a);
  }
  args_.clear();
  if (pos.size() < min) throw EUsage(Tr(min == 1 && max == 1 ? "missing file argument" : "missing arguments"));
  if (pos.size() > max) throw EUsage(Tr("too many arguments"));
  return pos;
}

void RequireInput(const std::string& name) {
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    throw Exception("No puedo abrir el archivo: " + name);
}

void Note(const std::string& text) {
  const std::string t = ToDisplayText(text) + "\n";
  // Standard output is flushed first so that the two streams appear in the right order on a shared
  // terminal.
  std::fflush(stdout);
  std::fwrite(t.data(), 1, t.size(), stderr);
}

TCliProgress::TCliProgress(std::string label) : label_(std::move(label)), start_(Now()), tty_(::isatty(2)) {}

TCliProgress::~TCliProgress() {
  if (shown_) std::fprintf(stderr, "\r%s: 100%%\n", label_.c_str());
}

// Shows nothing unless standard error is a terminal and at least a second has passed, so quick
// commands stay silent. It redraws only when the whole percentage changes: 0.421 and 0.427 both
// give 42.
void TCliProgress::operator()(double fraction) {
  if (!tty_) return;
  if (!shown_ && Now() - start_ < 1.0) return;
  const int pct = static_cast<int>(fraction * 100);
  if (pct == last_) return;
  last_ = pct;
  shown_ = true;
  std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), pct);
  std::fflush(stderr);
}

}  // namespace tamboril::cli

int main(int argc, char** argv) {
  using namespace tamboril;
  using namespace tamboril::cli;
  // The handlers come first: a signal at any later moment removes the
  // temporary files instead of killing the process with them on disk.
  InstallSignalHandlers();
  // A write beyond the file-size limit fails with EFBIG and ends the command
  // with its message, instead of the signal killing the process mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  UseCommandLineLanguage(LocaleDir());
  // The program's context: where the outputs go (-C), the user's formats.
  // Numbers typed on the command line and written to standard output use
  // "." whatever the locale, so scripts behave the same on every machine;
  // dates keep the user's format.
  TCommandContext ctx;
  ctx.Formats = UserFormatsFromEnvironment();
  ctx.Formats.DecimalSeparator = '.';
  if (ctx.Formats.ThousandSeparator == '.') ctx.Formats.ThousandSeparator = ',';
  const TUserFormatsScope formats(ctx.Formats);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (argc > 0) {
    const char* slash = std::strrchr(argv[0], '/');
    g_program = slash ? slash + 1 : argv[0];
  }
  size_t i = 0;
  bool noWait = false;
  while (i < args.size()) {
    if (args[i] == "-C") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "%s: %s\n\n", g_program.c_str(), Tr("-C needs a directory"));
        PrintOverview(stderr);
        return 2;
      }
      ctx.OutputDir = args[i + 1];
      i += 2;
    } else if (args[i] == "--no-wait") {
      noWait = true;
      ++i;
    } else if (args[i] == "--help" || args[i] == "-h") {
      PrintOverview(stdout);
      return 0;
    } else if (args[i] == "--version") {
      std::fputs(VersionText(g_program).c_str(), stdout);
      return 0;
    } else {
      break;
    }
  }
  if (i >= args.size()) {
    PrintOverview(stderr);
    return 2;
  }
  const std::string name = args[i];
  auto it = Registry().find(name);
  if (it == Registry().end()) {
    std::fprintf(stderr, "%s: %s\n\n", g_program.c_str(), TrFormat("unknown command '%1'", {name}).c_str());
    PrintOverview(stderr);
    return 2;
  }
  const TCliCommand& cmd = it->second;
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  // --no-wait may also follow the command, among its options.
  for (auto a = rest.begin(); a != rest.end() && *a != "--";)
    if (*a == "--no-wait") {
      noWait = true;
      a = rest.erase(a);
    } else {
      ++a;
    }
  for (const auto& a : rest)
    if (a == "--help" || a == "-h") {
      PutText(ShownHelp(cmd.Help), stdout);
      return 0;
    } else if (a == "--version") {
      // "tamboril-cli-COMMAND": the name of the command's man page.
      std::fputs(VersionText(g_program + "-" + name).c_str(), stdout);
      return 0;
    }
  TCliArgs cargs(rest);
  ctx.Files().SetFolderBusyHandler([noWait](const std::string& dir) {
    const std::string shown = dir.empty() ? std::string(".") : dir;
    if (noWait)
      throw Exception("Otro comando est\xE1 escribiendo en " + shown + "; no se espera (--no-wait).");
    Note(TrFormat("Waiting for another command writing into %1 to finish ...", {shown}));
  });
  // Temporary files that interrupted runs could not remove (SIGKILL, a
  // power cut) are cleared from the output directory once they are stale.
  RemoveStaleTemporaryFiles(ctx.OutputDir);
  const std::string startDir = StartDir();
  try {
    ClearFloatingPoint();
    const int rc = cmd.Run(cargs, ctx);
    std::fflush(stdout);
    ReportWritten(ctx.Files().Written(), startDir);
    return rc;
  } catch (const EUsage& e) {
    std::fprintf(stderr, "%s %s: %s\n\n", g_program.c_str(), name.c_str(), e.what());
    PutText(ShownHelp(cmd.Help), stderr);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", Tr("Out of memory"));
    return 1;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    const std::string msg = ToDisplayText(e.what());
    std::fprintf(stderr, "%s\n", msg.c_str());
    // What was completed before the failure (a diagnostic table the
    // message points to) is still there.
    ReportWritten(ctx.Files().Written(), startDir);
    return 1;
  }
}
