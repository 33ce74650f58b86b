// option_table: every option of every command, declared once.
//
// A TOptionDeclaration is one parameter as the command line takes it: its name,
// the kind and range of its value, its default (read from the command's
// parameter struct, or from the configuration where the two differ), the
// lines of its help and the window box that holds the same parameter. The
// command line builds each command's parser and the options part of its
// --help from the command's TOptionTable (and the man pages come from
// --help); a window box can be checked with CheckOptionValue, which fails
// with the very message the command line gives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace tamboril {

enum class TOptionKind {
  Flag,       // present or not, no value
  Integer,    // a whole number within [Min, Max]
  Real,       // a number, or any expression the program reads as one
  Text,       // taken as given
  Character,  // one character, or "tab"
};

/// A value of an option: the text the command receives (the canonical
/// decimal of a whole number, a real's text in the program's encoding, a
/// character) and, for a whole number or a character, its value.
struct TOptionValue {
  // Constructors of its own: with the members' defaults alone, GCC 12 at
  // -O3 takes the text of a decl that leaves Default out for uninitialized.
  TOptionValue() noexcept {}
  TOptionValue(std::string text, int64_t value) : Text(std::move(text)), Int(value) {}
  std::string Text;
  int64_t Int = 0;
};

/// The largest value of a whole-number option with no upper limit.
inline constexpr int64_t kNoUpperLimit = INT32_MAX;

struct TOptionDeclaration {
  const char* Name = "";              // "--order"
  const char* Alias = nullptr;        // a second name ("--output" of "-o"); the first name wins
  const char* ValueName = nullptr;    // "P" in "--order P"; none for a flag
  TOptionKind Kind = TOptionKind::Flag;
  int64_t Min = 0, Max = kNoUpperLimit;
  TOptionValue Default{};             // taken when the option is absent
  /// The help lines, as the --help text shows them; each "{}" is replaced
  /// by the default of the next option of the line (two options may share
  /// one line: an option without help lines joins the line of the option
  /// before it).
  std::vector<std::string> Help{};
  const char* Box = nullptr;          // object name of the window's box, if any
  /// When set, an integer outside [Min, Max] fails with this text and one
  /// that is not a whole number with "option NAME takes a whole number";
  /// otherwise both fail with "option NAME takes RANGE (got 'TEXT')".
  const char* OutOfRange = nullptr;
  /// False for an option of the other configuration: giving it fails with
  /// "option NAME does not exist in this configuration".
  bool Exists = true;
};

/// The options of one command.
struct TOptionTable {
  const char* Command = "";
  /// The column at which the help lines of the options start.
  int HelpColumn = 0;
  /// Listed in the options part of the command's --help, in this order,
  /// which is also the order in which they are read.
  std::vector<const TOptionDeclaration*> Shown{};
  /// Accepted too, read after those and described elsewhere: in the
  /// command's own text or, when SeeCommand is set, in that command's help.
  std::vector<const TOptionDeclaration*> Other{};
  const char* SeeCommand = nullptr;
};

/// A value that an option does not take; what() is the command line's
/// message ("option --order takes a whole number of at least 1 (got 'x')").
class EOptionValue : public Exception {
 public:
  using Exception::Exception;
};

/// Checks `text` (UTF-8, as typed) as a value of `decl` and returns the
/// value; fails with EOptionValue. A flag takes no value.
TOptionValue CheckOptionValue(const TOptionDeclaration& decl, const std::string& text);

/// "a whole number of at least 1", "a whole number from 0 to 100".
std::string WholeNumberRangeText(int64_t min, int64_t max);

/// The command line's --overlapping when it is not given: the pooling
/// window follows the cycle of P points, so that a short cycle does not
/// pool distant seasons. The configuration's default (3) for 52 or more
/// points per cycle, 0 for 12 or fewer, and between them the largest
/// half-width W whose window of 2W + 1 points spans at most a quarter of
/// the cycle (never above the configuration's default).
int32_t OverlappingForCycle(int32_t pointsPerCycle);

/// The table of every command that has options.
const std::vector<TOptionTable>& OptionTables();
/// The table of `command`; std::logic_error when it has none.
const TOptionTable& OptionTableOf(const std::string& command);

/// The options part of a command's --help: one entry per shown option (or
/// per group of options sharing a line), its name and value at column 2,
/// its help lines from HelpColumn.
std::string OptionsHelp(const TOptionTable& table);

/// "--order P", "-o, --output OUT", "--variable".
std::string OptionLabel(const TOptionDeclaration& decl);

}  // namespace tamboril
