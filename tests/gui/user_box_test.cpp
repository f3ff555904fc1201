// The user-name box: the name read is the name typed, trimmed; a typed name is no selection;
// the remembered kinds follow the settings file within a session.
#include <QLineEdit>

#ifndef Q_MOC_RUN
#include "gui_harness.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

void StoreUsers(Harness& h, const char* users, const char* sec) {
  const std::string path = h.ConfigPath().toStdString();
  QVERIFY(WriteProfileString(path, "pelk", "user", users));
  QVERIFY(WriteProfileString(path, "pelk", "sec", sec));
}

// Replaces the box's text key by key, as the user types.
void TypeName(MainWindow& w, const QString& name) {
  // Completion follows keys typed into the focused box of the active window.
  QApplication::setActiveWindow(&w);
  w.组合框_用户名->lineEdit()->setFocus();
  w.组合框_用户名->lineEdit()->selectAll();
  QTest::keyClick(w.组合框_用户名->lineEdit(), Qt::Key_Backspace);
  QTest::keyClicks(w.组合框_用户名->lineEdit(), name);
}

void Pick(MainWindow& w, int index) {
  w.组合框_用户名->setCurrentIndex(index);
  emit w.组合框_用户名->activated(index);
}

}  // namespace

class UserBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void typedNamesAreNotCompletedFromTheRememberedOnes() {
    Harness h;
    StoreUsers(h, "@lisa|4@demo |2", "0");
    h.Start();
    MainWindow& w = h.W();
    TypeName(w, QStringLiteral("li"));
    QCOMPARE(w.组合框_用户名->currentText(), QStringLiteral("li"));
    TypeName(w, QStringLiteral("demo"));
    QCOMPARE(w.组合框_用户名->currentText(), QStringLiteral("demo"));
    w.组合框_相册类型->setCurrentIndex(2);
    QTest::mouseClick(w.按钮_获取, Qt::LeftButton);
    QVERIFY(h.Idle());
    QCOMPARE(h.S().CurrentUser.Get(), std::string("demo"));
    QVERIFY(w.超级列表框1->model()->rowCount() > 0);
    // The drop-down list of remembered users stays.
    QVERIFY(w.组合框_用户名->count() >= 2);
  }

  void blanksAroundATypedNameAreNoPartOfIt_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("leading") << QStringLiteral(" demo");
    QTest::newRow("trailing") << QStringLiteral("demo ");
    QTest::newRow("both") << QStringLiteral("  demo  ");
    QTest::newRow("wide space") << QString::fromUtf8("\u3000demo");
  }
  void blanksAroundATypedNameAreNoPartOfIt() {
    QFETCH(QString, typed);
    Harness h;
    h.Start();
    h.Fetch(typed, 2);
    QVERIFY(h.Idle());
    QCOMPARE(h.S().CurrentUser.Get(), std::string("demo"));
    QVERIFY(h.W().超级列表框1->model()->rowCount() > 0);
    QCOMPARE(h.Setting("user"), std::string("@demo|2"));
    // Read again with blanks: still the one entry.
    h.Fetch(typed + QLatin1Char(' '), 2);
    QVERIFY(h.Idle());
    QCOMPARE(h.Setting("user"), std::string("@demo|2"));
  }

  void aNameTypedOverAChosenEntryIsNoSelection() {
    Harness h;
    StoreUsers(h, "@alice|2@eve|3@bob|0", "2");
    h.Start();
    MainWindow& w = h.W();
    QCOMPARE(w.组合框_用户名->currentText(), QStringLiteral("bob"));
    QCOMPARE(h.app->Port().GetSelectedIndex(Control::组合框_用户名), 2);
    TypeName(w, QStringLiteral("carol"));
    QCOMPARE(h.app->Port().GetSelectedIndex(Control::组合框_用户名), -1);
    // Blanks typed around the chosen name leave it chosen.
    TypeName(w, QStringLiteral("bob "));
    QCOMPARE(h.app->Port().GetSelectedIndex(Control::组合框_用户名), 2);

    // Deleting a typed name removes nothing and selects the first entry, not the one above bob.
    TypeName(w, QStringLiteral("carol"));
    QTest::mouseClick(w.按钮_删除, Qt::LeftButton);
    QCOMPARE(h.Setting("user"), std::string("@alice|2@eve|3@bob|0"));
    QCOMPARE(h.Setting("sec"), std::string("0"));
  }

  void rememberedKindsFollowTheFileAtOnce() {
    Harness h;
    h.Start();
    MainWindow& w = h.W();
    h.Fetch(QStringLiteral("lisa"), 6);
    QVERIFY(h.Idle());
    h.Fetch(QStringLiteral("demo"), 2);
    QVERIFY(h.Idle());
    h.Fetch(QStringLiteral("lisa"), 4);
    QVERIFY(h.Idle());
    QCOMPARE(h.Setting("user"), std::string("@demo|2@lisa|4"));
    QCOMPARE(w.组合框_用户名->currentText(), QStringLiteral("lisa"));
    QCOMPARE(h.Setting("sec"), std::string("1"));

    Pick(w, 0);
    QCOMPARE(w.组合框_相册类型->currentIndex(), 2);
    Pick(w, 1);
    QCOMPARE(w.组合框_相册类型->currentIndex(), 4);
    // The delete button removes the entry at the first click.
    QTest::mouseClick(w.按钮_删除, Qt::LeftButton);
    QCOMPARE(h.Setting("user"), std::string("@demo|2"));
    QCOMPARE(w.组合框_用户名->count(), 1);
  }
};

QTEST_MAIN(UserBoxTest)
#include "user_box_test.moc"
