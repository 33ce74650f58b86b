/*
 * Looks up, for each numeric option of the given commands, the line edit named in its declaration
 * and passes the trimmed text to CheckOptionValue. The first refusal ends the walk and becomes a
 * Spanish message, put together from the box's caption and the limits in the declaration.
 */
#include "app/box_checks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <set>
#include <string>

#include "commands/option_table.h"

QString BoxCaption(const QWidget& box) {
  QString c = box.accessibleName();
  if (c.isEmpty()) {
    if (const auto* l = qobject_cast<const QLabel*>(&box))
      c = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(&box))
      c = b->text();
    else
      c = box.objectName();
  }
  c.remove('&');
  // Trimmed before the colons go and again after, so "Orden :" gives "Orden".
  c = c.trimmed();
  while (c.endsWith(':')) c.chop(1);
  return c.trimmed();
}

namespace {

// What a box of `decl` takes, in the window's language.
QString Takes(const tamboril::TOptionDeclaration& decl) {
  using tamboril::TOptionKind;
  if (decl.Kind == TOptionKind::Real) return QString::fromUtf8("un número (o una expresión que lo dé)");
  // Without a real upper limit the message names only the minimum.
  if (decl.Max >= tamboril::kNoUpperLimit)
    return QString::fromUtf8("un número entero de al menos %1").arg(decl.Min);
  return QString::fromUtf8("un número entero de %1 a %2").arg(decl.Min).arg(decl.Max);
}

}  // namespace

QString CheckCommandBoxes(const QWidget& form, std::initializer_list<const char*> commands) {
  std::set<std::string> seen;
  for (const char* command : commands) {
    const tamboril::TOptionTable& table = tamboril::OptionTableOf(command);
    for (const auto* list : {&table.Shown, &table.Other})
      for (const tamboril::TOptionDeclaration* decl : *list) {
        if (!decl->Box || !decl->Exists) continue;
        if (decl->Kind != tamboril::TOptionKind::Integer && decl->Kind != tamboril::TOptionKind::Real) continue;
        // Commands may share a box: the first numeric declaration that names it decides. Inserting
        // after the kind test keeps a declaration of another kind from claiming the name.
        if (!seen.insert(decl->Box).second) continue;
        const auto* box = form.findChild<const QLineEdit*>(QString::fromLatin1(decl->Box));
        if (!box) continue;
        const QString text = box->text();
        try {
          tamboril::CheckOptionValue(*decl, text.trimmed().toStdString());
        } catch (const tamboril::EOptionValue&) {
          return QString::fromUtf8("«%1» debe tener %2; tiene «%3».").arg(BoxCaption(*box), Takes(*decl), text);
        }
      }
  }
  return QString();
}
