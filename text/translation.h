// translation: the command line's own texts (help, usage errors, notices)
// in the user's language, through the gettext catalogue "tamboril-cli".
//
// Every such text is written in the program in English and looked up, when
// it is printed, in the Spanish catalogue: Spanish is the language of the
// program, English is taken when the locale's messages are English. The
// program's own messages (warnings, reports, errors of the commands, file
// contents) are Spanish and are never looked up.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace tamboril {

/// The text domain of the catalogue (<dir>/es/LC_MESSAGES/tamboril-cli.mo).
inline constexpr const char* kTextDomain = "tamboril-cli";

/// True when `name`, a locale name such as "en_US.UTF-8", is English
/// ("en", or "en" followed by '_', '.' or '@').
bool IsEnglishLocaleName(const std::string& name);

/// True when the first of LC_ALL, LC_MESSAGES and LANG that is set and not
/// empty names an English locale; C, POSIX, any other language and no
/// locale at all are Spanish.
bool EnglishMessagesWanted();

/// Binds the catalogue found in `localeDir` and chooses its language from
/// the environment (EnglishMessagesWanted). The lookup does not depend on
/// the Spanish locale being installed: the messages category is set to
/// C.UTF-8 and the language is named through LANGUAGE. To be called once,
/// at the start of the command line, before any text is looked up.
void UseCommandLineLanguage(const std::string& localeDir);

/// The text of `msgid` in the chosen language: the catalogue's translation,
/// or `msgid` itself when there is none (English, an empty text, a text
/// the catalogue lacks, a program that never chose a language).
const char* Tr(const char* msgid);
std::string Tr(const std::string& msgid);

/// Tr(msgid) with %1 ... %9 replaced by args[0] ... args[8], so that a
/// translation may put the values where its language wants them.
std::string TrFormat(const char* msgid, std::initializer_list<std::string> args);
std::string TrFormat(const std::string& msgid, const std::vector<std::string>& args);

}  // namespace tamboril
