// tokens: the text-line functions used by every reader of the program's own
// files: the next token of a line, integers and reals read from it, named
// parameters and trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboril {

/// True for the token separators TAB, LF, CR, space, comma and semicolon.
inline bool IsSeparator(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

/// Cuts the next token off `line` (see the text-line rules); "" when none.
std::string NextToken(std::string& line);
/// The same on a view: the leading separators, the token and the one
/// separator that ended it are dropped from the front of `rest`, nothing
/// is copied, so a long line is read token by token in linear time.
std::string_view NextTokenView(std::string_view& rest);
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
/// The same as a view into `s`.
std::string_view TrimControlView(std::string_view s);

}  // namespace tamboril
