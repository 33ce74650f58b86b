// encoding: the two text encodings the program meets (UTF-8 of the window,
// Windows-1252 of the other modules' texts) and the conversions between them.
#pragma once

#include <string>
#include <string_view>

namespace tamboril {

/// UTF-8 for display: valid UTF-8 sequences are kept, every other byte is
/// read as Windows-1252 (the encoding of the non-window modules' texts).
std::string ToDisplayText(std::string_view text);
/// Windows-1252 bytes of a UTF-8 text (characters outside it become '?').
std::string Utf8ToCp1252(std::string_view text);

}  // namespace tamboril
