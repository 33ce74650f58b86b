/*
 * Builds the address of a help page, opens it through a replaceable function, and looks up the two
 * location settings. OpenHelpTopic gets the address from HelpTopicURL, which joins HelpBaseURL
 * with the parts encoded by UrlEncodeParam, and passes it to UrlOpener's function. A non-empty
 * environment variable takes precedence over the settings file.
 */
#include "app/help.h"

#include <QDesktopServices>
#include <QFile>
#include <QSettings>

#include <cstdlib>

const char* const kDefaultHelpBaseURL = "https://ayuda.tamboril.invalid";

namespace {

// Read afresh at each use, so a changed settings file counts at once.
QString Setting(const char* key) { return QSettings("tamboril", "tamboril").value(key).toString(); }

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0';
}

}  // namespace

QString UrlEncodeParam(const QString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = text.toUtf8();
  QByteArray out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    // A plain char may be signed: without the cast a byte such as 0xC3 could be negative and c >>
    // 4 would index before kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += '+';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.' || c == '_') {
      out += char(c);
    } else {
      out += '%';
      // High half first: "ñ" is the bytes C3 B1, and C3 splits into 12 and 3, so the result is
      // %C3%B1.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return QString::fromLatin1(out);
}

QString HelpBaseURL() {
  if (EnvSet("TAMBORIL_HELP_BASE_URL")) return QString::fromLocal8Bit(std::getenv("TAMBORIL_HELP_BASE_URL"));
  const QString v = Setting("HelpBaseURL");
  return v.isEmpty() ? QString::fromLatin1(kDefaultHelpBaseURL) : v;
}

QString HelpTopicURL(const QString& topic, const QString& title, const QString& anchor) {
  // The fixed path begins with "/": a base ending in "/" would give "//".
  QString base = HelpBaseURL();
  while (base.endsWith('/')) base.chop(1);
  return base + "/palmar/ayuda/ayuda.php?hid=" + UrlEncodeParam(topic) + "&titulo=" +
         UrlEncodeParam(title) + "#" + UrlEncodeParam(anchor);
}

std::function<void(const QUrl&)>& UrlOpener() {
  static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

void OpenHelpTopic(QWidget* /*window*/, const QString& topic, const QString& title, const QString& anchor) {
  // The address is already encoded: it is handed over byte for byte.
  const QUrl url = QUrl::fromEncoded(HelpTopicURL(topic, title, anchor).toUtf8());
  // Calling an empty std::function throws, so with an empty opener the command does nothing.
  if (UrlOpener()) UrlOpener()(url);
}

std::string Nino34DataDirSetting() {
  if (EnvSet("TAMBORIL_NINO34_DIR")) return std::string();
  return QFile::encodeName(Setting("Nino34DataDir")).toStdString();
}
