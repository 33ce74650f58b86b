// help: the help command and the program's two location settings.
//
// Help page address: HelpBaseURL + "/palmar/ayuda/ayuda.php?hid=" + the
// encoded topic + "&titulo=" + the encoded title + "#" + the encoded anchor.
//
// Settings file: QSettings of organisation "tamboril", application
// "tamboril" (~/.config/tamboril/tamboril.conf), keys "HelpBaseURL" and
// "Nino34DataDir". The environment variables TAMBORIL_HELP_BASE_URL and
// TAMBORIL_NINO34_DIR override them.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class QWidget;

/// Default of HelpBaseURL: a neutral address that resolves nowhere.
extern const char* const kDefaultHelpBaseURL;

/// Encodes the UTF-8 bytes of `text`: a space becomes "+"; letters, digits,
/// "+", "-", "." and "_" stay; every other byte becomes "%" and two
/// upper-case hexadecimal digits.
QString UrlEncodeParam(const QString& text);

/// The help web site's scheme and host: $TAMBORIL_HELP_BASE_URL if set and
/// not empty, else the setting "HelpBaseURL", else kDefaultHelpBaseURL.
QString HelpBaseURL();

/// The address of a help page.
QString HelpTopicURL(const QString& topic, const QString& title, const QString& anchor = QString());

/// Opens the help page in the desktop's browser; the result is ignored.
void OpenHelpTopic(QWidget* window, const QString& topic, const QString& title,
                   const QString& anchor = QString());

/// The function OpenHelpTopic hands the address to; by default the
/// desktop's URL opener (QDesktopServices::openUrl). Tests replace it.
std::function<void(const QUrl&)>& UrlOpener();

/// The predictor's data directory as the window configures it: empty when
/// $TAMBORIL_NINO34_DIR is set (so that tamboril::Nino34DataDir takes it),
/// else the setting "Nino34DataDir" (empty when not set).
std::string Nino34DataDirSetting();
