// main_window_settings: what the window keeps between runs (QSettings, one
// group per configuration): the series file, every box, the output folder
// and the geometry; and the dialogs that choose files and the folder.
#include "app/main_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSpinBox>

#include "core/configuration.h"
#include "text/temporary_files.h"

namespace {

// The group of this configuration's window in the program's settings.
QString SettingsGroup() {
  return tamboril::kConfiguration.Earlier ? QStringLiteral("VentanaAnterior") : QStringLiteral("Ventana");
}

}  // namespace

void TForm1::SaveSettings() const {
  QSettings settings("tamboril", "tamboril");
  settings.beginGroup(SettingsGroup());
  settings.setValue("geometry", saveGeometry());
  settings.setValue("carpetaSalida", QString::fromStdString(context_.OutputDir));
  settings.beginGroup("cajas");
  for (const QLineEdit* e : findChildren<QLineEdit*>()) {
    // The unexplained variance is a result, the output folder kept above.
    if (e->objectName().isEmpty() || e == eVarianzaDeLoNoExplicado || e == eCarpetaSalida) continue;
    settings.setValue(e->objectName(), e->text());
  }
  for (const QCheckBox* c : findChildren<QCheckBox*>()) settings.setValue(c->objectName(), c->isChecked());
  settings.setValue(lstAniosAnalogos->objectName(), lstAniosAnalogos->toPlainText());
  settings.setValue(eHilos->objectName(), eHilos->value());
  settings.endGroup();
  settings.endGroup();
}

void TForm1::RestoreSettings() {
  remember_ = true;
  QSettings settings("tamboril", "tamboril");
  settings.beginGroup(SettingsGroup());
  if (settings.contains("carpetaSalida")) SetOutputFolder(settings.value("carpetaSalida").toString());
  settings.beginGroup("cajas");
  for (QLineEdit* e : findChildren<QLineEdit*>())
    if (!e->objectName().isEmpty() && settings.contains(e->objectName()))
      e->setText(settings.value(e->objectName()).toString());
  // The kept hours belong to the kept series file.
  lastChosenFile_ = eArchiSeriesDeDatos->text();
  for (QCheckBox* c : findChildren<QCheckBox*>())
    if (settings.contains(c->objectName())) c->setChecked(settings.value(c->objectName()).toBool());
  if (settings.contains(lstAniosAnalogos->objectName()))
    lstAniosAnalogos->setPlainText(settings.value(lstAniosAnalogos->objectName()).toString());
  if (settings.contains(eHilos->objectName())) eHilos->setValue(settings.value(eHilos->objectName()).toInt());
  settings.endGroup();
  // The kept geometry where it still fits the screens (placed on the first
  // show, as the reference one is).
  if (restoreGeometry(settings.value("geometry").toByteArray())) {
    geometryRestored_ = true;
    if (isVisible()) PlaceOnScreen();
  }
  settings.endGroup();
}

void TForm1::SetOutputFolder(const QString& dir) {
  context_.OutputDir = QFile::encodeName(dir).toStdString();
  eCarpetaSalida->setText(dir.isEmpty() ? QDir::currentPath() : dir);
  eCarpetaSalida->setCursorPosition(0);
  eCarpetaSalida->setToolTip(eCarpetaSalida->text());
  // What interrupted runs left there, once their process is gone.
  tamboril::RemoveStaleTemporaryFiles(context_.OutputDir);
}

void TForm1::BCarpetaSalidaClick() {
  const QString dir = FolderDialog ? FolderDialog() : QString();
  if (!dir.isEmpty()) SetOutputFolder(dir);
}

QString TForm1::AskFile(bool model) {
  if (model) {
    dialogTitle_ = QString::fromUtf8("Abrir modelo CEGH");
    dialogFilter_ = QString::fromUtf8("Modelos CEGH (*.txt);;Todos los archivos (*)");
  } else {
    dialogTitle_ = QString::fromUtf8("Abrir archivo de series de datos");
    dialogFilter_ = QString::fromUtf8("Archivos de series (*.txt);;Todos los archivos (*)");
  }
  return OpenDialog1 ? OpenDialog1() : QString();
}
