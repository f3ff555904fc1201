// The main window as loaded: every control with its form name, kind, texts, items, place
// and tooltip; the status bar, the menus, the help and about windows and the start-up.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>

// moc reads no identifiers outside ASCII: it need not see the program's headers.
#ifndef Q_MOC_RUN
#include "forms/about_window.h"
#include "forms/form_widgets.h"
#include "forms/help_window.h"
#include "gui_harness.h"
#include "moque_version.h"
#include "shell/tooltips.h"
#include "app/list_reading.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

// One expected control, a row of kControls that everyControlHasItsNameKindTextAndPlace compares
// with the live window. The strings are UTF-8; name is the Qt object name the lookup goes by and
// also labels a failure. kind goes to inherits(), so a subclass of the named Qt class passes too.
struct Placed {
  const char* name;
  const char* parent;  // the form parent: "" for the window, else a group box or the tab control
  const char* kind;
  // Counted from the top left of parent, not of the window: 标签5 at (7, 17) in 分组框6, itself at
  // (296, 40), lies at (303, 57) of the client area. Controls on a tab page count from the tab
  // control, not from the page.
  QRect rect;
  // "" and nullptr differ: "" demands an empty caption, as for 按钮_获取, while nullptr skips the
  // comparison.
  const char* text;  // caption, or nullptr when the control shows none of its own
};

const Placed kControls[] = {
    {"标签1", "", "QLabel", {8, 13, 48, 16}, "用户名："},
    {"组合框_用户名", "", "QComboBox", {56, 11, 109, 20}, nullptr},
    {"标签2", "", "QLabel", {168, 13, 56, 16}, "相册类型："},
    {"组合框_相册类型", "", "QComboBox", {227, 11, 104, 20}, nullptr},
    {"按钮_获取", "", "QPushButton", {336, 8, 26, 24}, ""},
    {"按钮_删除", "", "QPushButton", {361, 8, 26, 24}, ""},
    {"按钮_网页", "", "QPushButton", {386, 8, 26, 24}, ""},
    {"超级链接框1", "", "QLabel", {451, 14, 24, 16}, nullptr},
    {"超级链接框2", "", "QLabel", {481, 14, 48, 16}, nullptr},
    {"超级链接框3", "", "QLabel", {534, 14, 24, 16}, nullptr},
    {"选择夹", "", "QTabWidget", {8, 40, 280, 314}, nullptr},
    {"超级列表框1", "选择夹", "QTreeView", {0, 20, 279, 265}, nullptr},
    {"复选框_全选", "选择夹", "QCheckBox", {8, 293, 44, 14}, "全选"},
    {"按钮_提取", "选择夹", "QPushButton", {137, 290, 136, 19}, "提取已勾选目录"},
    {"超级列表框2", "选择夹", "QTreeView", {0, 20, 279, 265}, nullptr},
    {"按钮_导出", "选择夹", "QPushButton", {7, 290, 131, 19}, "导出图片链接"},
    {"按钮_迅雷", "选择夹", "QPushButton", {142, 290, 131, 19}, "调用迅雷下载"},
    {"分组框6", "", "QGroupBox", {296, 40, 259, 128}, nullptr},
    {"标签5", "分组框6", "QLabel", {7, 17, 46, 14}, "文件夹："},
    {"编辑框_目录", "分组框6", "QLineEdit", {56, 14, 176, 20}, ""},
    {"按钮_浏览", "分组框6", "QPushButton", {232, 15, 18, 18}, "…"},
    {"标签6", "分组框6", "QLabel", {6, 39, 46, 14}, "图片名："},
    {"组合框_图片名", "分组框6", "QComboBox", {56, 37, 196, 20}, nullptr},
    {"标签4", "分组框6", "QLabel", {6, 62, 46, 14}, "重名时："},
    {"组合框_重命名", "分组框6", "QComboBox", {56, 60, 95, 20}, nullptr},
    {"标签7", "分组框6", "QLabel", {160, 61, 48, 16}, "任务数："},
    {"编辑框_任务数", "分组框6", "QLineEdit", {208, 60, 44, 20}, "5"},
    {"标签3", "分组框6", "QLabel", {6, 86, 32, 14}, "前缀："},
    {"编辑框_前缀", "分组框6", "QLineEdit", {42, 83, 81, 20}, ""},
    {"标签9", "分组框6", "QLabel", {132, 85, 32, 14}, "后缀："},
    {"编辑框_后缀", "分组框6", "QLineEdit", {169, 83, 81, 20}, ""},
    {"复选框_只下载新图片", "分组框6", "QCheckBox", {6, 106, 160, 16}, "只下载新图片"},
    {"分组框1", "", "QGroupBox", {296, 170, 259, 46}, nullptr},
    {"组合框_下载", "分组框1", "QComboBox", {6, 16, 143, 20}, nullptr},
    {"按钮_下载", "分组框1", "QPushButton", {153, 15, 45, 22}, "开始"},
    {"按钮_停止", "分组框1", "QPushButton", {202, 15, 48, 22}, "停止"},
    {"分组框4", "", "QGroupBox", {296, 219, 259, 113}, nullptr},
    {"编辑框_信息输出", "分组框4", "QPlainTextEdit", {7, 16, 245, 89}, nullptr},
    {"进度条_2", "", "QProgressBar", {297, 337, 229, 13}, nullptr},
    {"标签_进度2", "", "QLabel", {529, 338, 36, 12}, "0%"},
};

// The button branch serves push buttons and check boxes alike, both being QAbstractButton. Other
// kinds give an empty string, so a row of kControls for one keeps nullptr as its text.
QString Text(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return {};
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

QStringList Headings(QTreeView* view) {
  QStringList headings;
  for (int i = 0; i < view->model()->columnCount(); ++i)
    headings << view->model()->headerData(i, Qt::Horizontal).toString();
  return headings;
}

// sectionSize takes the logical index, so the widths stay in the model's column order even when
// the header shows columns in another.
QList<int> Widths(QTreeView* view) {
  QList<int> widths;
  for (int i = 0; i < view->model()->columnCount(); ++i) widths << view->header()->sectionSize(i);
  return widths;
}

// A separator becomes "-", so one list comparison covers both the entries and where the dividing
// line stands.
QStringList ActionTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return texts;
}

// Closes the modal window that opens next with its "确定" button, and says what it was.
struct ModalCloser {
  // The fields keep these defaults when no modal window is open as the timer fires; a test's
  // comparison of title then fails instead of passing unnoticed.
  QString title;
  bool modal = false;
  bool ownerBlocked = false;
  QString text;
  // Call it before the action that opens the window: a modal window runs its own event loop and
  // the opening call returns only after closing, so the click has to come from a timer that fires
  // inside that loop. The callback keeps this object and owner by pointer, so both must still
  // exist 50 ms later.
  void Arm(QWidget* owner) {
    QTimer::singleShot(50, [this, owner] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      title = dialog->windowTitle();
      modal = dialog->isModal();
      ownerBlocked = !owner->isEnabled() || QApplication::activeModalWidget() != owner;
      // Looked up by object name, since one closer serves both the help and the about window.
      if (auto* help = qobject_cast<QPlainTextEdit*>(dialog->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))))
        text = help->toPlainText();
      if (auto* version = dialog->findChild<QLabel*>(QStringLiteral("标签_版本"))) text = version->text();
      auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("按钮1"));
      QVERIFY(ok);
      QCOMPARE(ok->text(), QString::fromUtf8("确定"));
      // Ends the dialog's event loop, so the trigger() that opened it returns and the test goes on
      // to read the fields.
      QTest::mouseClick(ok, Qt::LeftButton);
    });
  }
};

}  // namespace

// Each test builds and starts its own Harness, so none depends on what another changed or on the
// order they run in.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowTitleSizeAndPlace() {
    Harness h;
    h.Start();
    QCOMPARE(h.W().windowTitle(), QString::fromUtf8("墨鹊相册批量下载器  " MOQUE_VERSION));
    QCOMPARE(h.W().size(), QSize(570, 415));
    QCOMPARE(h.W().pos(), QPoint(50, 50));
    QVERIFY(!h.W().windowIcon().isNull());
  }

  void everyControlHasItsNameKindTextAndPlace() {
    Harness h;
    h.Start();
    // Positions are read only once the window is shown, as Qt may leave layouts unfinished until
    // then.
    QVERIFY(QTest::qWaitForWindowExposed(&h.W()));
    // The form's coordinates leave out the menu bar, so the window's own controls are measured
    // from the central widget.
    QWidget* client = h.W().centralWidget();
    for (const Placed& c : kControls) {
      const QString name = QString::fromUtf8(c.name);
      auto* w = h.W().findChild<QWidget*>(name);
      QVERIFY2(w, c.name);
      QVERIFY2(w->inherits(c.kind), c.name);
      const QString parentName = QString::fromUtf8(c.parent);
      QWidget* parent = parentName.isEmpty() ? client : h.W().findChild<QWidget*>(parentName);
      // isAncestorOf instead of a direct parent check, because a page stands between the tab
      // control and its controls. mapTo below also requires parent to be an ancestor.
      QVERIFY2(parent && parent->isAncestorOf(w), c.name);
      QCOMPARE(QRect(w->mapTo(parent, QPoint(0, 0)), w->size()), c.rect);
      if (c.text) QCOMPARE(Text(w), QString::fromUtf8(c.text));
    }
    // The tab pages' controls sit on their pages.
    QTabWidget* tabs = h.W().选择夹;
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString::fromUtf8("目录［双击列表提取］"));
    QCOMPARE(tabs->tabText(1), QString::fromUtf8("图片［双击网页查看］"));
    // The casts give the list one element type; without them the loop could not deduce it from
    // three different pointer types.
    for (QWidget* w : {static_cast<QWidget*>(h.W().超级列表框1), static_cast<QWidget*>(h.W().复选框_全选),
                       static_cast<QWidget*>(h.W().按钮_提取)})
      QVERIFY(tabs->widget(0)->isAncestorOf(w));
    for (QWidget* w : {static_cast<QWidget*>(h.W().超级列表框2), static_cast<QWidget*>(h.W().按钮_导出),
                       static_cast<QWidget*>(h.W().按钮_迅雷)})
      QVERIFY(tabs->widget(1)->isAncestorOf(w));
    QCOMPARE(h.W().分组框6->title(), QString::fromUtf8("设置："));
    QCOMPARE(h.W().分组框1->title(), QString::fromUtf8("下载："));
    QCOMPARE(h.W().分组框4->title(), QString::fromUtf8("信息输出："));
    QVERIFY(h.W().编辑框_信息输出->toPlainText().isEmpty());
    QCOMPARE(h.W().进度条_2->minimum(), 0);
    QCOMPARE(h.W().进度条_2->maximum(), 100);
    // Nothing is downloading yet: stopping is off, starting is on and 时钟_全局速度 is not running.
    QVERIFY(!h.W().按钮_停止->isEnabled());
    QVERIFY(h.W().按钮_下载->isEnabled());
    QVERIFY(!h.W().时钟_全局速度->isActive());
    for (auto* link : {h.W().超级链接框1, h.W().超级链接框2, h.W().超级链接框3})
      QVERIFY(link->text().contains(QStringLiteral("href=")));
    QVERIFY(h.W().超级链接框2->text().contains(QString::fromUtf8("官方博客")));
    QVERIFY(h.W().超级链接框3->text().contains(QString::fromUtf8("更新")));
  }

  void boxesListsAndColumns() {
    Harness h;
    h.Start();
    QVERIFY(h.W().组合框_用户名->isEditable());
    QVERIFY(!h.W().组合框_相册类型->isEditable());
    QStringList kinds;
    // The box has to follow the table's order, because a user is remembered with the index of the
    // kind: "@demo|2" in the settings selects entry 2 here.
    for (const SourceDescriptor& kind : BuiltInSources()) kinds << Utf8(kind.displayName.c_str());
    QCOMPARE(Items(h.W().组合框_相册类型), kinds);
    QCOMPARE(kinds.size(), 8);  // the seven services and the web page
    QCOMPARE(kinds.last(), QString::fromUtf8("网页"));
    QCOMPARE(h.W().组合框_相册类型->currentIndex(), 0);  // no remembered user: kind 0
    QCOMPARE(Items(h.W().组合框_图片名),
             QString::fromUtf8("使用下载序号(推荐)|使用原文件名|使用图片标题").split('|'));
    QCOMPARE(Items(h.W().组合框_重命名), QString::fromUtf8("重命名(推荐)|覆盖|跳过").split('|'));
    QCOMPARE(Items(h.W().组合框_下载), QString::fromUtf8("下载已勾选相册列表|下载已提取图片列表").split('|'));
    for (QComboBox* box : {h.W().组合框_图片名, h.W().组合框_重命名, h.W().组合框_下载})
      QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(Headings(h.W().超级列表框1), QString::fromUtf8("ID|相册名称|数量").split('|'));
    QCOMPARE(Widths(h.W().超级列表框1), (QList<int>{45, 170, 40}));
    QCOMPARE(Headings(h.W().超级列表框2), QString::fromUtf8("ID|图片标题|所属相册|状态").split('|'));
    QCOMPARE(Widths(h.W().超级列表框2), (QList<int>{30, 110, 75, 40}));
  }

  void statusBarHasSevenParts() {
    Harness h;
    h.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&h.W()));
    QCOMPARE(h.W().状态条->objectName(), QString::fromUtf8("状态条"));
    QCOMPARE(h.W().状态条->height(), 20);
    // One entry fewer than texts: the seventh part has no fixed width, hence the i < 6 below. Both
    // arrays go by part index and must grow with kStatusParts.
    const int widths[] = {40, 160, 55, 45, 65, 90};
    const char* texts[] = {"相册：", "", "目录数：", "", "下载速度：", "", "  By：墨鹊工作室"};
    for (int i = 0; i < kStatusParts; ++i) {
      QLabel* part = h.W().StatusPart(i);
      QVERIFY(part);
      QCOMPARE(part->text(), QString::fromUtf8(texts[i]));
      if (i < 6) QCOMPARE(part->width(), widths[i]);
      // QRect::right() is x + width - 1, so the next part must start one pixel further: a part at
      // 0 with width 40 ends at 39 and its neighbour starts at 40, without gap or overlap.
      if (i > 0) QCOMPARE(part->x(), h.W().StatusPart(i - 1)->geometry().right() + 1);
    }
    // The last part stretches to the right edge and shows its text whole.
    QLabel* last = h.W().StatusPart(6);
    QVERIFY(last->width() >= last->fontMetrics().horizontalAdvance(last->text()));
    QCOMPARE(h.W().StatusPart(7), nullptr);
  }

  void tooltipsOnFifteenControlsAndNoneOnStart() {
    Harness h;
    h.Start();
    // Fixes the number of entries, since the loop below passes for a table of any length.
    QCOMPARE(static_cast<int>(ToolTipTexts().size()), 15);
    for (const auto& [control, text] : ToolTipTexts())
      QCOMPARE(h.W().ControlWidget(control)->toolTip(), QString::fromUtf8(text));
    // The loop only holds the window against the table; these compare with literal texts, so a
    // wrong entry shows up as well.
    QCOMPARE(h.W().按钮_获取->toolTip(), QString::fromUtf8("开始获取相册"));
    QCOMPARE(h.W().组合框_下载->toolTip(),
             QString::fromUtf8("请选择下载模式：1.下载已勾选的相册目录列表  2.下载已经提取的图片列表"));
    QVERIFY(h.W().按钮_下载->toolTip().isEmpty());
    QVERIFY(!h.W().超级链接框1->toolTip().isEmpty());
  }

  void menus() {
    Harness h;
    h.Start();
    const QList<QAction*> bar = h.W().menuBar()->actions();
    QCOMPARE(bar.size(), 1);
    QCOMPARE(bar.first()->text(), QString::fromUtf8("帮助"));
    QCOMPARE(ActionTexts(h.W().帮助菜单), QString::fromUtf8("帮助信息|关于").split('|'));
    QCOMPARE(ActionTexts(h.W().托), QString::fromUtf8("显示主程序|最小化|同步已下载的相册|-|退出").split('|'));
    QCOMPARE(ActionTexts(h.W().右键), QString::fromUtf8("单张下载").split('|'));
  }

  void helpWindowIsModalWithItsNotes() {
    Harness h;
    h.Start();
    ModalCloser closer;
    closer.Arm(&h.W());
    h.W().帮助信息->trigger();  // returns once "确定" has closed it
    QCOMPARE(closer.title, QString::fromUtf8("帮助"));
    QVERIFY(closer.modal);
    QVERIFY(closer.ownerBlocked);
    QVERIFY(closer.text.contains(QString::fromUtf8("注意:1.用户名写的是对方相册的用户名")));
    QVERIFY(closer.text.contains(QString::fromUtf8("2.YUPOO相册注意区别是否VIP(即图片管家)")));
    QVERIFY(closer.text.contains(QString::fromUtf8("http://lisa.")));
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // A second window, never shown, is enough for the sizes and the read-only flag and needs no
    // closer.
    HelpWindow help(&h.W());
    QCOMPARE(help.size(), QSize(426, 368));
    QCOMPARE(help.编辑框1->size(), QSize(424, 296));
    QVERIFY(help.编辑框1->isReadOnly());
  }

  void aboutWindowShowsTheVersion() {
    Harness h;
    h.Start();
    ModalCloser closer;
    closer.Arm(&h.W());
    h.W().关于->trigger();
    QCOMPARE(closer.title, QString::fromUtf8("关于 墨鹊"));
    QVERIFY(closer.modal);
    QCOMPARE(closer.text, QString::fromUtf8("版本：" MOQUE_VERSION));

    AboutWindow about(&h.W());
    QCOMPARE(about.size(), QSize(357, 268));
    QCOMPARE(about.图片框1->size(), QSize(100, 100));
    QVERIFY(!about.图片框1->pixmap().isNull());
    QVERIFY(!about.编辑框_声明->toPlainText().isEmpty());
  }

  void startUpWritesTheGreetingAndLoadsDefaults() {
    Harness h;
    h.Start();
    QVERIFY(QFile::exists(h.ConfigPath()));
    QFile file(h.ConfigPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is GBK, so the expected line is converted and compared as bytes; reading the file
    // as UTF-8 would garble the Chinese.
    QVERIFY(file.readAll().contains(QByteArray::fromStdString(Gbk(QString::fromUtf8("墨鹊吧=欢迎光临")))));
    QCOMPARE(h.W().编辑框_任务数->text(), QStringLiteral("5"));
    QVERIFY(h.W().编辑框_目录->text().isEmpty());
    QCOMPARE(h.W().组合框_用户名->count(), 0);
    QVERIFY(h.W().组合框_用户名->currentText().isEmpty());
  }
};

// QTEST_MAIN supplies main() with the QApplication that widgets need. The .moc include has to
// follow the class because Q_OBJECT stands in a .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
