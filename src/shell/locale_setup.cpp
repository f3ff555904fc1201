/*
 * Sets the C library's number format and installs Qt's own translations. Both functions belong
 * after the application object is built: its constructor would undo UseCNumbers, and the
 * translator is parented to it.
 */
#include "shell/locale_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

namespace moque {

void UseCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

bool LoadQtTranslations(const QLocale& locale) {
  static QTranslator* installed = nullptr;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // "qt_<lang>" brings in qtbase and the other modules' catalogues that are installed.
  if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // The old translator goes only after the new one has loaded, so a failed load leaves the current
  // texts in place.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace moque
