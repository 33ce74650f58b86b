/*
 * Cuts fields off the front of a text line and converts them. NextToken wraps NextTokenView and
 * shortens the caller's string, so calls must follow the order of the fields. The integer readers
 * share ParseInt32 and throw EConvertError when it refuses; by then the token is already gone from
 * the line.
 */
#include "text/tokens.h"

#include <charconv>

#include "core/errors.h"
#include "text/expression.h"

namespace tamboril {

std::string_view NextTokenView(std::string_view& rest) {
  size_t i = 0;
  const size_t n = rest.size();
  while (i < n && IsSeparator(rest[i])) ++i;
  size_t j = i;
  while (j < n && !IsSeparator(rest[j])) ++j;
  const std::string_view token = rest.substr(i, j - i);
  // "a,,b" gives "a" and leaves ",b"; the next call skips that comma, so empty fields are never
  // returned.
  rest.remove_prefix(j < n ? j + 1 : j);  // with the one separator that ended the token
  return token;
}

std::string NextToken(std::string& line) {
  std::string_view rest(line);
  std::string token(NextTokenView(rest));
  // rest is a suffix of line, so the size difference is the count of bytes consumed.
  line.erase(0, line.size() - rest.size());
  return token;
}

std::string InvalidIntegerMessage(std::string_view text) {
  return "\"" + std::string(text) + "\" is an invalid integer";
}

namespace {
bool ParseInt32(std::string_view t, int32_t& out) {
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars takes a '-' but no '+', so the plus is skipped here and "+-5" refused.
  if (*b == '+') {
    ++b;
    if (b == e || *b == '-') return false;
  }
  auto r = std::from_chars(b, e, out, 10);
  // Refuses trailing text ("12x") and overflow (2147483648).
  return r.ec == std::errc() && r.ptr == e;
}
}  // namespace

int32_t NextInt(std::string& line) {
  std::string token = NextToken(line);
  int32_t v;
  if (!ParseInt32(token, v)) throw EConvertError(InvalidIntegerMessage(token));
  return v;
}

int32_t StrToInt(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  int32_t v;
  if (!ParseInt32(text.substr(b, e - b), v)) throw EConvertError(InvalidIntegerMessage(text));
  return v;
}

double NextFloat(std::string& line) { return EvalToReal(NextToken(line)); }

std::string NextParam(std::string& line, const std::string& name) {
  std::string token = NextToken(line);
  // A match anywhere in the token is enough.
  if (token.find(name) == std::string::npos)
    throw Exception("NextParam( " + name + " ) Le\xED: " + token + " y s:" + line);
  return NextToken(line);
}

int32_t NextIntParam(std::string& line, const std::string& name) {
  std::string value = NextParam(line, name);
  int32_t v;
  if (!ParseInt32(value, v)) throw EConvertError(InvalidIntegerMessage(value));
  return v;
}

std::string_view TrimControlView(std::string_view s) {
  // Unsigned, or accented bytes could compare as negative and be trimmed.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string TrimControl(std::string_view s) { return std::string(TrimControlView(s)); }

}  // namespace tamboril
