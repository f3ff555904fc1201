// "退出" and the close request end the process at once with exit code 0, also in the middle
// of a download: the program runs as a child process that closes its window mid-run.
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <cstring>

#ifndef Q_MOC_RUN
#include "gui_harness.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

// Every picture takes this long, far beyond any wait for the program to end.
constexpr int kPictureMs = 120000;

// The child: downloads slow pictures and ends the program as soon as the run is going.
int RunChild(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString how = QString::fromLocal8Bit(argv[2]);
  const QString folder = QString::fromLocal8Bit(argv[3]);
  Emulator().SetPictureDelayMs(kPictureMs);
  DesktopOptions options;
  options.services = Emulator().Services();
  DesktopApp desktop(options);  // the program's own end
  desktop.Show();
  MainWindow& w = desktop.Window();
  w.编辑框_目录->setText(folder);
  w.组合框_用户名->setEditText(QStringLiteral("demo"));
  w.组合框_相册类型->setCurrentIndex(2);
  w.按钮_获取->click();
  auto* poll = new QTimer(&w);
  int step = 0;
  QObject::connect(poll, &QTimer::timeout, &w, [&] {
    if (step == 0 && desktop.State().RunningWorkers() == 0 && desktop.State().Albums.RowCount() > 0) {
      desktop.State().Albums.SetChecked(0, true);
      w.按钮_下载->click();  // album mode: reads the album, then downloads it
      step = 1;
    } else if (step == 1 && w.按钮_停止->isEnabled()) {
      std::fprintf(stdout, "running\n");
      std::fflush(stdout);
      if (how == QLatin1String("close")) w.close();
      else w.退出->trigger();
      step = 2;
    }
  });
  poll->start(20);
  app.exec();
  return 3;  // never reached: the program ends itself
}

}  // namespace

class ExitTest : public QObject {
  Q_OBJECT

  void EndsAtOnce(const char* how) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("pictures"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MOQUE_CONFIG"), home.filePath(QStringLiteral("config.ini")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(how), folder});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(120000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("running"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(child.waitForFinished(kPictureMs));
    // Ending well before a picture could arrive means nobody waited for the workers.
    QVERIFY2(clock.elapsed() < kPictureMs / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
  }

 private slots:
  void closeRequestEndsTheProgramDuringADownload() { EndsAtOnce("close"); }
  void exitMenuEndsTheProgramDuringADownload() { EndsAtOnce("exit"); }
};

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
  QApplication app(argc, argv);
  ExitTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "exit_test.moc"
