// The desktop program under the user's locale: numbers keep the "C" form; Qt's own dialogs
// speak the user's language.
#include <QDialogButtonBox>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#ifndef Q_MOC_RUN
#include "app/transfer_speed.h"
#include "gui_harness.h"
#include "shell/locale_setup.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

QString Formatted(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return QString::fromLatin1(text);
}

}  // namespace

class LocaleTest : public QObject {
  Q_OBJECT

 private slots:
  void numbersKeepTheCFormUnderACommaLocale() {
    // A German locale built for this test alone, as QApplication would take it from LANG.
    QTemporaryDir locales;
    const int built = QProcess::execute(QStringLiteral("localedef"),
                                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                         QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    if (built != 0 || std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) QSKIP("no German locale can be built here");
    QCOMPARE(Formatted(51.5), QStringLiteral("51,5"));

    Harness h;
    h.Start();
    QCOMPARE(Formatted(51.5), QStringLiteral("51.5"));
    QCOMPARE(TransferSpeed().Text(), std::string("0.0"));
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");
  }

  void qtsOwnTextsSpeakTheUsersLanguage() {
    QVERIFY(LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    // Loading again for another language replaces the first.
    LoadQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    QCOMPARE(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
  }
};

QTEST_MAIN(LocaleTest)
#include "locale_test.moc"
