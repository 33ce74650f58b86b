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

#include "text/command_context.h"

namespace tamboril::cli {

/// A usage error: exit status 2 with the subcommand's usage text.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The arguments of one subcommand. Options are taken out as they are
/// asked for; Finish() rejects whatever is left.
class TCliArgs {
 public:
  explicit TCliArgs(std::vector<std::string> args) : args_(std::move(args)) {}
  /// True (and removed) when the flag is present.
  bool Flag(const std::string& name);
  /// The value of "--name VALUE" or "--name=VALUE" (last one wins).
  std::optional<std::string> Value(const std::string& name);
  /// Value or the default.
  std::string Text(const std::string& name, const std::string& def) {
    auto v = Value(name);
    return v ? *v : def;
  }
  /// A whole number option (a usage error when it is not one).
  int64_t Int(const std::string& name, int64_t def);
  /// A whole number option within [min, max]; anything else is a usage
  /// error naming the option and the range.
  int64_t IntIn(const std::string& name, int64_t def, int64_t min, int64_t max);
  /// The text of a whole-number option checked as IntIn (`def` when absent).
  std::string IntText(const std::string& name, const std::string& def, int64_t min, int64_t max);
  /// The text of a real option (a number or any expression the program
  /// reads as one), in the program's encoding; a usage error when it does
  /// not evaluate to a number.
  std::string RealText(const std::string& name, const std::string& def);
  /// The remaining positional arguments, after every option was asked for.
  /// Rejects unknown options and a count outside [min, max].
  std::vector<std::string> Positionals(size_t min, size_t max);

 private:
  std::vector<std::string> args_;
};

/// Fails with "No puedo abrir el archivo: " + name (exit status 1) when
/// nothing of that name exists or it is a directory: every command reports
/// a missing input the same way.
void RequireInput(const std::string& name);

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
