// uauxiliares: the text-line functions used by every reader of the
// program's own files, the process-wide number and date formats, and the
// number formatters used by every writer.
//
// Numbers are never formatted or parsed through the C library's locale
// (a desktop toolkit sets it from the environment): the decimal separator
// is the program's own format state, `FormatSettings()`, which holds the
// user's settings outside a PushStandardFormats scope and the standard ones
// ("." and "-") inside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboril {

/// The five settings that PushStandardFormats replaces.
struct TFormatSettings {
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  std::string ShortDateFormat = "yyyy-MM-dd";
  std::string LongDateFormat = "yyyy-MM-dd HH:mm:ss";
  std::string LongTimeFormat = "HH:mm:ss";
};

/// The settings in force now.
const TFormatSettings& FormatSettings();

/// Records the user's settings once at start (the window and the command
/// line call it before anything else). The date separator saved is "/" if
/// the short date format contains "/", else "-" if it contains "-", else
/// the one given.
void SaveUserFormats(const TFormatSettings& user);

/// Reads the user's settings from the environment's locale (LC_NUMERIC,
/// LC_TIME) without leaving the C library's locale changed, and saves them.
void SaveUserFormatsFromEnvironment();

/// Enters the standard-format scope (nesting counter + 1).
void PushStandardFormats();
/// Leaves it; at 0 the user's saved settings are restored.
void PopStandardFormats();
/// Current nesting depth of the standard-format scope.
int StandardFormatsDepth();

/// RAII form: pushes on construction, pops on destruction (also on failure).
class TStandardFormatsScope {
 public:
  TStandardFormatsScope() { PushStandardFormats(); }
  ~TStandardFormatsScope() { PopStandardFormats(); }
  TStandardFormatsScope(const TStandardFormatsScope&) = delete;
  TStandardFormatsScope& operator=(const TStandardFormatsScope&) = delete;
};

/// True for the token separators TAB, LF, CR, space, comma and semicolon.
inline bool IsSeparator(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

/// Cuts the next token off `line` (see the text-line rules); "" when none.
std::string NextToken(std::string& line);
/// NextToken, then a decimal 32-bit integer; else EConvertError.
int32_t NextInt(std::string& line);
/// NextToken, then EvalToReal.
double NextFloat(std::string& line);
/// NextToken, which must contain `name`; then the value token.
std::string NextParam(std::string& line, const std::string& name);
/// NextParam, then integer conversion as NextInt.
int32_t NextIntParam(std::string& line, const std::string& name);

/// Decimal 32-bit integer of a whole text (blanks around it allowed);
/// EConvertError with the standard conversion message otherwise.
int32_t StrToInt(std::string_view text);
/// The standard conversion error text for a text that is no integer.
std::string InvalidIntegerMessage(std::string_view text);

/// Trims characters with codes 0..32 at both ends.
std::string TrimControl(std::string_view s);

/// Default real format: 22 characters, " 1.68000000000000E+002".
/// Non-finite values throw EMathError.
std::string FormatReal(double x);
/// Appends FormatReal(x) to out (no allocation beyond out's growth).
void AppendReal(std::string& out, double x);
/// Fixed w.d: fixed point with d decimals, right-aligned in w characters.
std::string FormatFixed(double x, int width, int decimals);
void AppendFixed(std::string& out, double x, int width, int decimals);
/// Plain decimal integer, right-aligned in `width` characters when width > 0.
std::string FormatInt(int64_t x, int width = 0);
void AppendInt(std::string& out, int64_t x, int width = 0);
/// General format: at most `digits` significant digits, trailing zeros
/// dropped, scientific only for very large or small magnitudes; current
/// decimal separator.
std::string FormatGeneral(double x, int digits = 15);

/// UTF-8 for display: valid UTF-8 sequences are kept, every other byte is
/// read as Windows-1252 (the encoding of the non-window modules' texts).
std::string ToDisplayText(std::string_view text);
/// Windows-1252 bytes of a UTF-8 text (characters outside it become '?').
std::string Utf8ToCp1252(std::string_view text);

}  // namespace tamboril
