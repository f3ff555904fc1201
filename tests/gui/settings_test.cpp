// Settings written the moment a control changes, and loaded into the controls at the next
// start; the folder browser's answers.
#include <QLineEdit>

#ifndef Q_MOC_RUN
#include "gui_harness.h"
#include "sources/source_table.h"
#endif

using namespace moque;
using namespace moque::guitest;

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyChangeIsWrittenAndLoadedAtTheNextStart() {
    Harness h;
    h.Start();
    MainWindow& w = h.W();
    w.编辑框_前缀->insert(QString::fromUtf8("前"));  // as an input method would
    QCOMPARE(h.Setting("qz"), Gbk(QString::fromUtf8("前")));
    QTest::keyClicks(w.编辑框_后缀, QStringLiteral("_x"));
    QCOMPARE(h.Setting("hz"), std::string("_x"));
    w.编辑框_任务数->clear();
    QTest::keyClicks(w.编辑框_任务数, QStringLiteral("3"));
    QCOMPARE(h.Setting("rwshu"), std::string("3"));

    // List selections are stored when the user picks an item.
    w.组合框_图片名->setCurrentIndex(2);
    emit w.组合框_图片名->activated(2);
    QCOMPARE(h.Setting("cm2"), std::string("2"));
    w.组合框_重命名->setCurrentIndex(1);
    emit w.组合框_重命名->activated(1);
    QCOMPARE(h.Setting("cm3"), std::string("1"));
    w.组合框_下载->setCurrentIndex(1);
    emit w.组合框_下载->activated(1);
    QCOMPARE(h.Setting("xiazai"), std::string("1"));

    // The folder: a cancelled browser changes nothing; a chosen folder is shown and stored.
    h.dialogs.folderAnswer.clear();
    QTest::mouseClick(w.按钮_浏览, Qt::LeftButton);
    QVERIFY(h.dialogs.calls.last().startsWith(QString::fromUtf8("folder|请输入保存位置|")));
    QVERIFY(w.编辑框_目录->text().isEmpty());
    QCOMPARE(h.Setting("com"), std::string("<none>"));
    const QString folder = h.Folder(QString::fromUtf8("图片"));
    h.dialogs.folderAnswer = folder;
    QTest::mouseClick(w.按钮_浏览, Qt::LeftButton);
    QCOMPARE(w.编辑框_目录->text(), folder);
    QCOMPARE(h.Setting("com"), Gbk(folder));
    // The browser opens at the folder the box shows.
    QTest::mouseClick(w.按钮_浏览, Qt::LeftButton);
    QCOMPARE(h.dialogs.calls.last(), QString::fromUtf8("folder|请输入保存位置|") + folder);
    // A folder whose name GBK cannot hold is refused with a message; the box and setting stay.
    h.dialogs.folderAnswer = h.Folder(QString::fromUtf8("사진"));
    QTest::mouseClick(w.按钮_浏览, Qt::LeftButton);
    QVERIFY2(h.dialogs.calls.last().startsWith(QStringLiteral("message|")), qPrintable(h.dialogs.calls.last()));
    QVERIFY(h.dialogs.calls.last().endsWith(h.dialogs.folderAnswer));
    QCOMPARE(w.编辑框_目录->text(), folder);
    QCOMPARE(h.Setting("com"), Gbk(folder));

    // A user read is remembered with its kind.
    h.Fetch(QStringLiteral("lisa"), 4);
    QVERIFY(h.Idle());
    h.Fetch(QStringLiteral("demo"), 2);
    QVERIFY(h.Idle());
    QCOMPARE(h.Setting("user"), std::string("@demo|2@lisa|4"));

    h.Stop();
    h.Start();
    MainWindow& again = h.W();
    QCOMPARE(again.编辑框_前缀->text(), QString::fromUtf8("前"));
    QCOMPARE(again.编辑框_后缀->text(), QStringLiteral("_x"));
    QCOMPARE(again.编辑框_任务数->text(), QStringLiteral("3"));
    QCOMPARE(again.编辑框_目录->text(), folder);
    QCOMPARE(again.组合框_图片名->currentIndex(), 2);
    QCOMPARE(again.组合框_重命名->currentIndex(), 1);
    QCOMPARE(again.组合框_下载->currentIndex(), 1);
    QCOMPARE(again.组合框_用户名->count(), 2);
    QCOMPARE(again.组合框_用户名->itemText(0), QStringLiteral("demo"));
    QCOMPARE(again.组合框_用户名->itemText(1), QStringLiteral("lisa"));
    QCOMPARE(again.组合框_用户名->currentText(), QStringLiteral("demo"));
    QCOMPARE(again.组合框_相册类型->currentIndex(), 2);

    // Picking a remembered user picks the kind it was read with.
    again.组合框_用户名->setCurrentIndex(1);
    emit again.组合框_用户名->activated(1);
    QCOMPARE(again.组合框_相册类型->currentIndex(), 4);

    // The delete button removes the shown entry and selects the one above it.
    QTest::mouseClick(again.按钮_删除, Qt::LeftButton);
    QCOMPARE(h.Setting("user"), std::string("@demo|2"));
    QCOMPARE(h.Setting("sec"), std::string("0"));
    QCOMPARE(again.组合框_用户名->count(), 1);
    QCOMPARE(again.组合框_用户名->currentText(), QStringLiteral("demo"));
  }

  void theDemoKeepsItsOwnSettingsBesideTheRealOnes() {
    Harness h;
    QVERIFY(WriteProfileString(h.ConfigPath().toStdString(), "pelk", "user", "@alice|2"));
    h.demo = true;
    h.Start();
    h.Fetch(QStringLiteral("demo"), 2);
    QVERIFY(h.Idle());
    // The file MOQUE_CONFIG names keeps what it held; the demo's file beside it remembers.
    QCOMPARE(h.Setting("user"), std::string("@alice|2"));
    const std::string demoFile = h.Folder(QStringLiteral("config-demo.ini")).toStdString();
    QCOMPARE(ReadProfileString(demoFile, "pelk", "user"), std::string("@demo|2"));
  }

  void theDemoOffersTheExampleRecipesAfterTheBuiltInKinds() {
    Harness h;
    h.demo = true;
    h.Start();
    QComboBox* kinds = h.W().组合框_相册类型;
    const int builtIn = static_cast<int>(BuiltInSources().size());
    QCOMPARE(kinds->count(), builtIn + 2);
    QCOMPARE(kinds->itemText(builtIn + 1), QString::fromUtf8("画廊（示例）"));
    h.Fetch(QStringLiteral("demo"), builtIn + 1);
    QVERIFY(h.Idle());
    QCOMPARE(h.S().Albums.RowCount(), 4);
  }

  void aStoredSelectionOutOfRangeLeavesTheBoxEmpty() {
    Harness h;
    QVERIFY(WriteProfileString(h.ConfigPath().toStdString(), "pelk", "cm3", "7"));
    QVERIFY(WriteProfileString(h.ConfigPath().toStdString(), "pelk", "rwshu", "abc"));
    QVERIFY(WriteProfileString(h.ConfigPath().toStdString(), "pelk", "user", "@alice|2@bob|0"));
    QVERIFY(WriteProfileString(h.ConfigPath().toStdString(), "pelk", "sec", "1"));
    h.Start();
    QCOMPARE(h.W().组合框_重命名->currentIndex(), -1);
    QCOMPARE(h.W().编辑框_任务数->text(), QStringLiteral("abc"));
    QCOMPARE(h.W().组合框_用户名->currentText(), QStringLiteral("bob"));
    QCOMPARE(h.W().组合框_相册类型->currentIndex(), 0);
    // Loading wrote nothing new: the values read stay as they were.
    QCOMPARE(h.Setting("rwshu"), std::string("abc"));
    QCOMPARE(h.Setting("cm3"), std::string("7"));
  }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
