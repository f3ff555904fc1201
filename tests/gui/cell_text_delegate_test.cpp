// The list cells' painter draws what the style's own painter draws, pixel for pixel, while
// it lays each text out only once.
#include <QApplication>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

#include "forms/cell_text_delegate.h"
#include "shell/skin.h"

using namespace moque;

namespace {

// A report-style view as the window's lists are, with rows of the kinds they show.
struct Lists {
  QStandardItemModel model{0, 3};
  QTreeView view;
  Lists() {
    const QList<QStringList> rows = {
        {QStringLiteral("00001"), QStringLiteral("p00001.jpg"), QString::fromUtf8("等待下载")},
        {QStringLiteral("00002"), QString::fromUtf8("春天的相册，一张很长很长很长很长很长很长的标题.jpg"), QString::fromUtf8("已下载")},
        {QStringLiteral("00003"), QStringLiteral("an address far too long to fit its column at all.jpg"), QString()},
        {QString::fromUtf8("相册"), QString::fromUtf8("שלום עולם"), QStringLiteral("42%")},
    };
    for (const QStringList& texts : rows) {
      QList<QStandardItem*> items;
      for (const QString& text : texts) items.append(new QStandardItem(text));
      items[0]->setCheckable(true);
      items[0]->setCheckState(items.size() % 2 ? Qt::Checked : Qt::Unchecked);
      model.appendRow(items);
    }
    view.setModel(&model);
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setAllColumnsShowFocus(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setColumnWidth(0, 70);
    view.setColumnWidth(1, 150);
    view.setColumnWidth(2, 60);
    view.resize(320, 160);
    view.setCurrentIndex(model.index(1, 0));  // a selected row, with the focus
    view.show();
  }
  QImage Painted() {
    view.viewport()->update();
    return view.viewport()->grab().toImage();
  }
};

}  // namespace

class CellTextDelegateTest : public QObject {
  Q_OBJECT
 private slots:
  // Plain cells, whose background the style leaves unpainted, and cells it paints (the
  // selected row, the check boxes, the alternate rows of the skin) alike.
  void paintsWhatTheStylePaints_data() {
    QTest::addColumn<bool>("skin");
    QTest::newRow("the platform's style") << false;
    QTest::newRow("the skin, rows alternating") << true;  // last: the skin stays installed
  }

  void paintsWhatTheStylePaints() {
    QFETCH(bool, skin);
    if (skin) InstallSkin(*qApp);
    Lists lists;
    lists.view.setAlternatingRowColors(skin);
    QVERIFY(QTest::qWaitForWindowExposed(&lists.view));
    const QImage styled = lists.Painted();
    auto* delegate = new CellTextDelegate(&lists.view);
    lists.view.setItemDelegate(delegate);
    QCOMPARE(lists.Painted(), styled);
    QVERIFY(delegate->KeptTexts() > 0);

    // Narrower columns elide differently; the kept texts of the old widths do not show.
    lists.view.setColumnWidth(1, 90);
    const QImage narrow = lists.Painted();
    lists.view.setItemDelegate(new QStyledItemDelegate(&lists.view));
    QCOMPARE(lists.Painted(), narrow);
  }

  void keepsEachTextOnce() {
    Lists lists;
    auto* delegate = new CellTextDelegate(&lists.view);
    lists.view.setItemDelegate(delegate);
    QVERIFY(QTest::qWaitForWindowExposed(&lists.view));
    lists.Painted();
    const qsizetype kept = delegate->KeptTexts();
    for (int i = 0; i < 5; ++i) lists.Painted();
    QCOMPARE(delegate->KeptTexts(), kept);
  }
};

QTEST_MAIN(CellTextDelegateTest)
#include "cell_text_delegate_test.moc"
