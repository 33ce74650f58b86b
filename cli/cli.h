// The command-line face: each subcommand lives in its own cli/cmd_*.cpp and
// registers itself with a static TCliRegistrar. A subcommand turns its
// arguments into a parameter struct, calls the command and returns the exit
// status; errors are turned into exit codes by main().
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/option_table.h"
#include "text/command_context.h"

namespace tamboril::cli {

/// A usage error: exit status 2 with the subcommand's usage text.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The options of one command as given: each checked value, or its
/// default. Options are named as in the table; a name the table lacks is a
/// programming error (std::logic_error).
class TOptionValues {
 public:
  /// True when the option was given (for a flag: is present).
  bool Given(const std::string& name) const;
  /// The flag's presence.
  bool Flag(const std::string& name) const { return Given(name); }
  /// The text of the value given, else of the default.
  const std::string& Text(const std::string& name) const;
  /// The whole number (or character) given, else the default.
  int64_t Int(const std::string& name) const;
  /// The option's declaration.
  const TOptionDeclaration& Declaration(const std::string& name) const { return *Find(name).Declaration; }

 private:
  friend class TCliArgs;
  struct TEntry {
    const TOptionDeclaration* Declaration;
    bool Given = false;
    TOptionValue Value{};
  };
  const TEntry& Find(const std::string& name) const;
  std::vector<TEntry> entries_;
};

/// The arguments of one subcommand. The options of the command's table are
/// taken out first; Positionals() rejects whatever option is left.
class TCliArgs {
 public:
  explicit TCliArgs(std::vector<std::string> args) : args_(std::move(args)) {}
  /// Takes out the options of `table`, in its order, each value checked by
  /// CheckOptionValue; a value it refuses, or an option of the other
  /// configuration, is a usage error with its message.
  TOptionValues Take(const TOptionTable& table);
  /// The remaining positional arguments, after every option was asked for.
  /// Rejects unknown options and a count outside [min, max].
  std::vector<std::string> Positionals(size_t min, size_t max);

 private:
  /// True (and removed) when the flag is present.
  bool Flag(const std::string& name);
  /// The value of "--name VALUE" or "--name=VALUE" (last one wins).
  std::optional<std::string> Value(const std::string& name);

  std::vector<std::string> args_;
};

/// Fails with "No puedo abrir el archivo: " + name (exit status 1) when
/// nothing of that name exists or it is a directory: every command reports
/// a missing input the same way.
void RequireInput(const std::string& name);

/// A command's --help: `before` (usage line and description), the options
/// part made from the command's option table, then `after`.
std::string HelpWithOptions(const std::string& command, const std::string& before, const std::string& after = "");
/// A command's help (its TCliCommand::Help) as it is printed: the parts
/// in the chosen language, the options part made from the table.
std::string ShownHelp(const std::string& help);

struct TCliCommand {
  const char* Name;
  const char* Summary;  // one line for the overview
  const char* Help;     // the full usage text of the subcommand
  /// Runs the command on the program's context (its output directory is
  /// the -C directory, "" = here); the command sets its threads and
  /// progress from its options.
  int (*Run)(TCliArgs& args, TCommandContext& ctx);
};

struct TCliRegistrar {
  explicit TCliRegistrar(const TCliCommand& command);
};

/// Prints a note or progress to standard error (standard output carries
/// only the reports of the commands).
void Note(const std::string& text);

/// A progress reporter on standard error, active only when standard error
/// is a terminal and the work has run for more than a second.
class TCliProgress {
 public:
  explicit TCliProgress(std::string label);
  ~TCliProgress();
  void operator()(double fraction);

 private:
  std::string label_;
  double start_;
  bool shown_ = false;
  bool tty_;
  int last_ = -1;
};

}  // namespace tamboril::cli
