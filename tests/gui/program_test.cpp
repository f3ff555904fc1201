// The moque program itself: `moque --demo` reads the demo albums on its own loopback
// services, and without a display it says what to use instead.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_MOC_RUN
#include "app/settings.h"
#endif

// Runs the built program as a child process and judges it from outside, by its exit code, its
// standard error and the files it leaves in a temporary home.
class ProgramTest : public QObject {
  Q_OBJECT

  static QProcessEnvironment Environment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings and runtime directory point into the temporary home, which QTemporaryDir deletes
    // when the test ends; everything else is inherited.
    env.insert(QStringLiteral("MOQUE_CONFIG"), home.filePath(QStringLiteral("config.ini")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return env;
  }

 private slots:
  void demoListsTheDemoAlbums() {
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString shot = home.filePath(QStringLiteral("window.png"));
    env.insert(QStringLiteral("MOQUE_SCREENSHOT"), shot);
    // No one clicks in the child: these variables name the steps to run, and the process has to
    // end by itself within the 60 seconds below.
    env.insert(QStringLiteral("MOQUE_SCREENSHOT_STEPS"), QStringLiteral("fetch,extract,download"));
    env.insert(QStringLiteral("MOQUE_SCREENSHOT_FOLDER"), home.filePath(QStringLiteral("pictures")));
    QProcess moque;
    moque.setProcessEnvironment(env);
    moque.start(QStringLiteral(MOQUE_GUI_PROGRAM), {QStringLiteral("--demo")});
    QVERIFY(moque.waitForFinished(60000));
    QCOMPARE(moque.exitCode(), 0);
    const QImage image(shot);
    QCOMPARE(image.size(), QSize(570, 415));
    // The demo user was read (and remembered in the demo's own settings, not in the file
    // MOQUE_CONFIG names), its first two albums downloaded.
    QCOMPARE(moque::ReadProfileString(home.filePath(QStringLiteral("config-demo.ini")).toStdString(), "pelk", "user"),
             std::string("@demo|2"));
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config.ini"))));
    QDir pictures(home.filePath(QStringLiteral("pictures/demo")));
    QCOMPARE(pictures.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
  }

  void withoutADisplayItPointsToTheCommandLine() {
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    // All three have to go: the first two could name a display, and the third could choose a
    // platform such as offscreen that needs none.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    QProcess moque;
    moque.setProcessEnvironment(env);
    moque.start(QStringLiteral(MOQUE_GUI_PROGRAM), {});
    QVERIFY(moque.waitForFinished(20000));
    QCOMPARE(moque.exitCode(), 2);
    const QString said = QString::fromUtf8(moque.readAllStandardError());
    QVERIFY(said.contains(QStringLiteral("needs a graphical display")));
    QVERIFY(said.contains(QStringLiteral("moque-cli")));
    // An ordinary start writes the settings file at once, so its absence shows that the program
    // gave up before that.
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config.ini"))));
  }
};

// The test itself opens no window, so it needs no GUI application object and can run without a
// display.
QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"
