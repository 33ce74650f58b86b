#include "text/translation.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <vector>

namespace tamboril {

bool IsEnglishLocaleName(const std::string& name) {
  if (name.compare(0, 2, "en") != 0) return false;
  return name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@';
}

bool EnglishMessagesWanted() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
      return IsEnglishLocaleName(value);
  return false;
}

void UseCommandLineLanguage(const std::string& localeDir) {
  // gettext ignores LANGUAGE under the "C" locale, and the user's locale
  // may not be installed: C.UTF-8 (built into the C library) lets LANGUAGE
  // choose the catalogue. Only the messages category changes: numbers and
  // dates keep their own settings.
  std::setlocale(LC_MESSAGES, "C.UTF-8");
  ::setenv("LANGUAGE", EnglishMessagesWanted() ? "en" : "es", 1);
  ::bindtextdomain(kTextDomain, localeDir.c_str());
  // The catalogue's texts are written as they are stored (UTF-8), whatever
  // the character set of the locale.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  // The C library's own messages (strerror in a failed write's message)
  // stay as they were under the "C" locale: its catalogue is looked for
  // where there is none.
  ::bindtextdomain("libc", localeDir.c_str());
}

const char* Tr(const char* msgid) {
  // gettext of "" is the catalogue's header.
  if (msgid == nullptr || *msgid == '\0') return msgid;
  return ::dgettext(kTextDomain, msgid);
}

std::string Tr(const std::string& msgid) { return Tr(msgid.c_str()); }

std::string TrFormat(const char* msgid, std::initializer_list<std::string> args) {
  return TrFormat(std::string(msgid), std::vector<std::string>(args));
}

std::string TrFormat(const std::string& msgid, const std::vector<std::string>& values) {
  const std::string pattern = Tr(msgid);
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        static_cast<size_t>(pattern[i + 1] - '1') < values.size()) {
      out += values[static_cast<size_t>(pattern[i + 1] - '1')];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tamboril
