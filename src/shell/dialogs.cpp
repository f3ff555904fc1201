/*
 * Carries out the dialogs with Qt's modal widgets, so each of them returns only after the user has
 * answered, and hands targets to the desktop services. ChooseSaveFile passes its filter through
 * QtNameFilter first. No state is kept between calls.
 */
#include "shell/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace moque {

QString QtNameFilter(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
  // Takes two parts at a time; a last description without patterns is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    QString patterns = parts[i + 1];
    // Qt separates patterns by blanks: "Images|*.jpg;*.png" becomes "Images (*.jpg *.png)".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the parentheses; a description that shows them already
    // can stand as it is.
    if (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
      filters << description;
    else
      filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  // A text without any bar makes no pair and is passed to Qt unchanged.
  if (filters.isEmpty() && !pairs.isEmpty()) filters << pairs;
  return filters.join(QStringLiteral(";;"));
}

QString Dialogs::ChooseFolder(QWidget* owner, const QString& title, const QString& initialFolder) {
  return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
}

QString Dialogs::ChooseSaveFile(QWidget* owner, const QString& title, const QString& filterPairs,
                                const QString& defaultSuffix, const QString& initialFolder) {
  QFileDialog dialog(owner, title, initialFolder, QtNameFilter(filterPairs));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A dialog object is used because the static getSaveFileName offers no default suffix.
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void Dialogs::MessageBox(QWidget* owner, const QString& text, const QString& title) {
  QMessageBox::information(owner, title, text);
}

void Dialogs::Open(const QString& target) {
  const bool web = target.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                   target.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
  // Anything without a web scheme is treated as a local path. fromLocalFile keeps "#", "?" and "%"
  // as parts of the name, where parsing it as a URL would give them a meaning.
  QDesktopServices::openUrl(web ? QUrl(target, QUrl::TolerantMode) : QUrl::fromLocalFile(target));
}

}  // namespace moque
