// The Qt window port and the list views' models: calls from workers run on the window
// thread and have taken effect when they return; list changes from workers never wait for
// the window and reach the view in batches.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <thread>

#ifndef Q_MOC_RUN
#include "gui_harness.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

// Runs fn on a new thread while the window keeps handling events; true when it ended.
bool RunOnWorker(const std::function<void()>& fn, int timeoutMs = 20000) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    fn();
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < timeoutMs) QTest::qWait(5);
  const bool ended = done.load();
  if (ended) worker.join();
  else worker.detach();
  return ended;
}

}  // namespace

class PortTest : public QObject {
  Q_OBJECT

 private slots:
  void workerCallsRunOnTheWindowThreadAndHaveTakenEffect() {
    Harness h;
    h.Start();
    QtWindowPort& port = h.app->Port();
    QThread* ranOn = nullptr;
    QString seen;
    std::string readBack;
    QVERIFY(RunOnWorker([&] {
      port.SetText(Control::标签_进度2, "42%");
      port.OnWindowThread([&] {
        ranOn = QThread::currentThread();
        seen = h.W().标签_进度2->text();
      });
      port.SetText(Control::编辑框_前缀, Gbk(QString::fromUtf8("前缀")));
      readBack = port.GetText(Control::编辑框_前缀);
    }));
    QCOMPARE(ranOn, QThread::currentThread());
    QCOMPARE(seen, QStringLiteral("42%"));
    QCOMPARE(h.W().编辑框_前缀->text(), QString::fromUtf8("前缀"));  // shown as UTF-8
    QCOMPARE(readBack, Gbk(QString::fromUtf8("前缀")));             // read back as GBK
  }

  void linesFromManyWorkersStayWholeAndSeparated() {
    Harness h;
    h.Start();
    constexpr int kThreads = 4, kLines = 60;
    std::atomic<int> ended{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) LogLine(h.S(), "t" + std::to_string(t) + "-" + std::to_string(i));
        ++ended;
      });
    QTRY_COMPARE_WITH_TIMEOUT(ended.load(), kThreads, 20000);
    for (auto& w : workers) w.join();
    const std::string text = h.app->Port().GetText(Control::编辑框_信息输出);
    QCOMPARE(text.substr(0, 1), std::string("["));
    QVERIFY(text.find("\r\n\r\n") == std::string::npos);
    const QStringList lines = h.LogLines();
    QCOMPARE(lines.size(), kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
      int last = -1;
      for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("t%1-").arg(t))) continue;
        const int i = line.mid(line.indexOf('-') + 1).toInt();
        QCOMPARE(i, last + 1);  // each thread's lines in its own order
        last = i;
      }
      QCOMPARE(last, kLines - 1);
    }
  }

  void comboBoxesBehaveAsTheCoreExpects() {
    Harness h;
    h.Start();
    QtWindowPort& port = h.app->Port();
    port.ClearItems(Control::组合框_用户名);
    port.AddItem(Control::组合框_用户名, "alice", 2);
    port.AddItem(Control::组合框_用户名, "bob", 0);
    QCOMPARE(port.GetSelectedIndex(Control::组合框_用户名), -1);  // adding selects nothing
    QCOMPARE(port.ItemCount(Control::组合框_用户名), 2);
    QCOMPARE(port.ItemValue(Control::组合框_用户名, 0), 2);
    QCOMPARE(port.ItemValue(Control::组合框_用户名, 5), -1);
    port.SetSelectedIndex(Control::组合框_用户名, 1);
    QCOMPARE(port.GetText(Control::组合框_用户名), std::string("bob"));
    port.SetSelectedIndex(Control::组合框_用户名, 9);
    QCOMPARE(port.GetSelectedIndex(Control::组合框_用户名), -1);
    port.SetText(Control::组合框_用户名, "carol");
    QCOMPARE(port.GetText(Control::组合框_用户名), std::string("carol"));
  }

  void workerChangesNeverWaitForTheWindowAndArriveBatched() {
    Harness h;
    h.Start();
    h.Idle();
    ListTableModel& model = h.app->PhotoModel();
    const int flushesBefore = model.Flushes();
    // The window handles no events while the worker changes the list: the worker still ends.
    std::thread worker([&] {
      for (int i = 0; i < 300; ++i) AddPhotoRow(h.S(), "t" + std::to_string(i), "a", "http://p/" + std::to_string(i));
      for (int round = 0; round < 10; ++round)
        for (int row = 0; row < 300; ++row) h.S().Photos.SetState(row, RowState::Percent(round));
    });
    worker.join();
    QCOMPARE(model.rowCount(), 0);  // not yet told
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 300, 60000);
    QVERIFY(model.Flushes() - flushesBefore <= 2);
    QCOMPARE(model.index(299, 3).data().toString(), QStringLiteral("9%"));
    QCOMPARE(model.index(299, 1).data().toString(), QStringLiteral("t299"));

    // A steady stream of changes is shown at most every kFlushMs.
    const int flushesMid = model.Flushes();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(RunOnWorker([&] {
      for (int i = 0; i < 1000; ++i) {
        h.S().Photos.SetState(i % 300, RowState::Percent(i % 100));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }));
    QTRY_VERIFY_WITH_TIMEOUT(model.Flushes() > flushesMid, 60000);
    const int flushes = model.Flushes() - flushesMid;
    QVERIFY2(flushes <= clock.elapsed() / ListTableModel::kFlushMs + 2, qPrintable(QString::number(flushes)));

    // Emptied and refilled: the view follows.
    h.S().Photos.Clear();
    AddPhotoRow(h.S(), "x", "a", "http://p/x");
    QTRY_COMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("x"));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("1"));
  }

  // Readings and downloads tell their progress from workers: the window handles no events
  // while the worker tells it, and the worker still ends; the bar then shows the last value.
  void workerProgressNeverWaitsForTheWindow() {
    Harness h;
    h.Start();
    h.Idle();
    std::thread worker([&] {
      for (int percent : {10, 20, 37}) SetProgress(h.S(), percent);
    });
    worker.join();
    QCOMPARE(h.W().进度条_2->value(), 0);  // not yet shown
    QTRY_COMPARE_WITH_TIMEOUT(h.W().进度条_2->value(), 37, 60000);
    QCOMPARE(h.W().标签_进度2->text(), QStringLiteral("37%"));
    SetProgress(h.S(), 5);  // on the window thread it is shown at once
    QCOMPARE(h.W().进度条_2->value(), 5);
    QCOMPARE(h.W().标签_进度2->text(), QStringLiteral("5%"));
  }

  // A run's hundred percentages cost the window a few showings, not a hundred; an end (100,
  // then 0) is shown before whatever the worker runs on the window thread afterwards.
  void workerProgressIsShownInFewStepsAndItsEndsInOrder() {
    Harness h;
    h.Start();
    h.Idle();
    QSignalSpy shown(h.W().进度条_2, &QProgressBar::valueChanged);
    QElapsedTimer clock;
    clock.start();
    int atEnd = -1, atZero = -1;
    QVERIFY(RunOnWorker([&] {
      for (int percent = 1; percent < 100; ++percent) {
        SetProgress(h.S(), percent);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      SetProgress(h.S(), 100);
      h.app->Port().OnWindowThread([&] { atEnd = h.W().进度条_2->value(); });
      SetProgress(h.S(), 0);
      h.app->Port().OnWindowThread([&] { atZero = h.W().进度条_2->value(); });
    }));
    QCOMPARE(atEnd, 100);
    QCOMPARE(atZero, 0);
    QCOMPARE(h.W().标签_进度2->text(), QStringLiteral("0%"));
    QVERIFY2(shown.count() <= clock.elapsed() / QtWindowPort::kProgressMs + 4, qPrintable(QString::number(shown.count())));
  }

  // Changed rows the view cannot show are not told (it would repaint all it shows for them);
  // those on screen are, and every row reads its current state.
  void onlyChangedRowsOnScreenAreTold() {
    Harness h;
    h.Start();
    for (int i = 0; i < 50; ++i) AddPhotoRow(h.S(), "p", "a", "http://p/" + std::to_string(i));
    ListTableModel& model = h.app->PhotoModel();
    model.Flush();
    model.SetVisibleRows([] { return std::pair(10, 20); });
    QSignalSpy told(&model, &QAbstractItemModel::dataChanged);
    h.S().Photos.SetState(30, RowState::Saved());
    model.Flush();
    QCOMPARE(told.count(), 0);
    h.S().Photos.SetState(15, RowState::Saved());
    h.S().Photos.SetState(35, RowState::Saved());
    model.Flush();
    QCOMPARE(told.count(), 1);
    QCOMPARE(told[0][0].value<QModelIndex>().row(), 15);
    QCOMPARE(told[0][1].value<QModelIndex>().row(), 20);
    QCOMPARE(model.index(30, 3).data().toString(), model.index(15, 3).data().toString());
  }

  void albumCheckBoxesWriteTheList() {
    Harness h;
    h.Start();
    AddAlbumRow(h.S(), "a", "3", "http://a/1");
    AddAlbumRow(h.S(), "b", "4", "http://a/2");
    ListTableModel& model = h.app->AlbumModel();
    model.Flush();
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!h.app->PhotoModel().flags(h.app->PhotoModel().index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(h.S().Albums.Checked(1));
    QVERIFY(!h.S().Albums.Checked(0));
    h.S().Albums.SetChecked(0, true);  // a change from elsewhere shows too
    model.Flush();
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  }

  void saveFilterPairsBecomeQtFilters() {
    QCOMPARE(QtNameFilter(QString::fromUtf8("文本文件(*.txt)|*.txt")), QString::fromUtf8("文本文件(*.txt)"));
    QCOMPARE(QtNameFilter(QStringLiteral("Text|*.txt|All|*.*")), QStringLiteral("Text (*.txt);;All (*.*)"));
    QCOMPARE(QtNameFilter(QStringLiteral("Pictures|*.jpg;*.png")), QStringLiteral("Pictures (*.jpg *.png)"));
    QCOMPARE(QtNameFilter(QString::fromUtf8("文本文件(*.txt)")), QString::fromUtf8("文本文件(*.txt)"));
  }
};

QTEST_MAIN(PortTest)
#include "port_test.moc"
