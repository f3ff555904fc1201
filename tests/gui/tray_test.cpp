// The tray: minimising hides the window only when a tray can bring it back; the tray menu's
// and the icon's commands; the end of the program.
#include <QMenu>
#include <QSystemTrayIcon>

#ifndef Q_MOC_RUN
#include "app/commands.h"
#include "gui_harness.h"
#endif

using namespace moque;
using namespace moque::guitest;

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  void minimiseWithoutATrayKeepsTheWindowVisible() {
    Harness h;
    h.trayAvailable = false;
    h.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&h.W()));
    h.W().showMinimized();
    QTest::qWait(50);
    QVERIFY(h.W().isVisible());
    QVERIFY(h.W().isMinimized());
    QVERIFY(h.app->Tray().LastBalloonTitle().isEmpty());
    // The tray menu's "最小化" leaves it where the task bar can bring it back, too.
    h.W().showNormal();
    h.W().最小化->trigger();
    QTest::qWait(50);
    QVERIFY(h.W().isVisible());
  }

  void minimiseWithATrayHidesTheWindowWithABalloon() {
    Harness h;
    h.trayAvailable = true;
    h.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&h.W()));
    h.W().showMinimized();
    QTRY_VERIFY(!h.W().isVisible());
    QCOMPARE(h.app->Tray().LastBalloonTitle(), QString::fromUtf8("注意"));
    QCOMPARE(h.app->Tray().LastBalloonText(), QString::fromUtf8("程序正在后台运行，双击此处可还原"));

    // A double click on the icon brings the window back in its normal state.
    TrayMouse(h.S(), 515);
    QVERIFY(h.W().isVisible());
    QVERIFY(!h.W().isMinimized());

    // "最小化" hides it; "显示主程序" shows it again.
    h.W().最小化->trigger();
    QTRY_VERIFY(!h.W().isVisible());
    h.W().显示主程序->trigger();
    QVERIFY(h.W().isVisible());
    QVERIFY(!h.W().isMinimized());
  }

  void rightClickOnTheIconPopsUpTheTrayMenu() {
    Harness h;
    h.Start();
    TrayMouse(h.S(), 517);
    QTRY_VERIFY(h.W().托->isVisible());
    h.W().托->close();
    TrayMouse(h.S(), 512);  // any other message does nothing
    QVERIFY(!h.W().托->isVisible());
  }

  void exitAndCloseEndTheProgram() {
    Harness h;
    h.Start();
    h.W().退出->trigger();
    QCOMPARE(h.exits, 1);
    h.W().close();
    QCOMPARE(h.exits, 2);
  }
};

QTEST_MAIN(TrayTest)
#include "tray_test.moc"
