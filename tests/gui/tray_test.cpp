// The tray: minimising hides the window only when a tray can bring it back; the tray menu's
// and the icon's commands; the end of the program.
#include <QMenu>
#include <QSystemTrayIcon>

#ifndef Q_MOC_RUN
#include "app/commands.h"
#include "gui_harness.h"
#include "shell/desktop_notices.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

// A notification server that answers every call and records it.
class RecordingNotices : public DesktopNotices {
 public:
  bool ServiceRuns() override { return runs; }
  bool runs = true;
  QStringList calls;

 protected:
  uint32_t Notify(const QVariantList& a) override {
    calls << QStringLiteral("notify|%1|%2|%3|%4").arg(a[1].toUInt()).arg(a[3].toString(), a[4].toString()).arg(a[7].toInt());
    return ++lastId;
  }
  void Close(uint32_t id) override { calls << QStringLiteral("close|%1").arg(id); }

 private:
  uint32_t lastId = 40;
};

}  // namespace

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

  void everyClickKindOfTheTraysRestoresTheWindow() {
    using R = QSystemTrayIcon::ActivationReason;
    QCOMPARE(TrayMessageFor(R::Trigger, true), 515);
    QCOMPARE(TrayMessageFor(R::DoubleClick, true), 515);
    QCOMPARE(TrayMessageFor(R::Context, false), 517);
    QCOMPARE(TrayMessageFor(R::Context, true), 0);  // the tray shows the icon's menu itself
    QCOMPARE(TrayMessageFor(R::MiddleClick, false), 0);
    Harness h;
    h.Start();
    QCOMPARE(h.app->Tray().ContextMenu(), h.W().托);
  }

  void aNewBalloonReplacesTheOneShownAndEachHidesAfterItsTime() {
    TrayIcon tray;
    RecordingNotices notices;
    tray.SetNotices(&notices);
    tray.ShowBalloon(QStringLiteral("a"), QStringLiteral("1"), 200);
    tray.ShowBalloon(QStringLiteral("b"), QStringLiteral("2"), 200);
    QCOMPARE(notices.calls, (QStringList{QStringLiteral("notify|0|a|1|200"), QStringLiteral("notify|41|b|2|200")}));
    QTRY_COMPARE(notices.calls.size(), 3);
    QCOMPARE(notices.calls.last(), QStringLiteral("close|42"));
    // After it was hidden, the next one is new, not a replacement.
    tray.ShowBalloon(QStringLiteral("c"), QStringLiteral("3"));
    QCOMPARE(notices.calls.last(), QStringLiteral("notify|0|c|3|5000"));
    // Without a server nothing goes to it.
    notices.runs = false;
    tray.ShowBalloon(QStringLiteral("d"), QStringLiteral("4"));
    QCOMPARE(notices.calls.size(), 4);
    QCOMPARE(tray.LastBalloonTitle(), QStringLiteral("d"));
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
