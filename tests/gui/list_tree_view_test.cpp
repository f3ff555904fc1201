// The window's lists under the skin: painted as a plain view paints them, and scrolled by
// moving what is on screen, painting only the rows that come into view.
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>

#include "forms/list_scroll_bar.h"
#include "forms/list_tree_view.h"
#include "shell/skin.h"

using namespace moque;

namespace {

class CountingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++paints;
    QStyledItemDelegate::paint(painter, option, index);
  }
  mutable int paints = 0;
};

void Fill(QStandardItemModel& model, int rows) {
  model.setColumnCount(2);
  for (int row = 0; row < rows; ++row)
    model.appendRow({new QStandardItem(QString::number(row)), new QStandardItem(QStringLiteral("p%1.jpg").arg(row))});
}

void Place(QTreeView& view, QStandardItemModel& model) {
  view.setModel(&model);
  view.setRootIsDecorated(false);
  view.setUniformRowHeights(true);
  view.resize(260, 200);
  view.show();
}

// The pixels of a view as they are on screen, not painted afresh.
QImage OnScreen(QTreeView& view) {
  const QPoint at = view.viewport()->mapTo(view.window(), QPoint(0, 0));
  return view.screen()->grabWindow(view.window()->winId(), at.x(), at.y(), view.viewport()->width(),
                                   view.viewport()->height()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class ListTreeViewTest : public QObject {
  Q_OBJECT
 private slots:
  // A scroll bar said to be opaque must paint every pixel of its own: the window behind it
  // is no longer painted first.
  void theScrollBarPaintsAllItCovers() {
    QStandardItemModel model;
    Fill(model, 200);
    ListTreeView list;
    Place(list, model);
    // As in the window: the skin comes after the list was made.
    InstallSkin(*qApp);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    QScrollBar* bar = list.verticalScrollBar();
    QVERIFY(bar->testAttribute(Qt::WA_OpaquePaintEvent));
    for (int value : {bar->minimum(), bar->maximum() / 2, bar->maximum()}) {
      bar->setValue(value);
      QImage painted(bar->size(), QImage::Format_RGB32);
      painted.fill(Qt::magenta);
      bar->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
      for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
          QVERIFY2(painted.pixel(x, y) != QColor(Qt::magenta).rgb(), qPrintable(QStringLiteral("%1,%2 at %3").arg(x).arg(y).arg(value)));
    }
  }

  // The kept groove with the slider and arrows painted over it is the bar Qt paints, at the
  // ends and between them, with the platform's style and with the skin.
  void theScrollBarPaintsAsQtsOwnDoes() {
    for (bool skin : {false, true}) {
      if (skin) InstallSkin(*qApp);
      QWidget window;
      QScrollBar plain(Qt::Vertical, &window);
      ListScrollBar kept(Qt::Vertical, &window);
      for (QScrollBar* bar : {&plain, static_cast<QScrollBar*>(&kept)}) {
        bar->setRange(0, 3000);
        bar->setPageStep(30);
        bar->resize(16, 300);
      }
      // Away from the window's corner, where the pointer would hover one of them.
      plain.move(20, 0);
      kept.move(40, 0);
      window.resize(60, 300);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      for (int value : {0, 1, 1500, 2999, 3000}) {
        plain.setValue(value);
        kept.setValue(value);
        QCOMPARE(kept.grab().toImage(), plain.grab().toImage());
        QVERIFY2(kept.PaintsKeptGroove(), skin ? "the skin" : "the platform's style");
      }
    }
  }

  void paintsAsAPlainViewDoes_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("rows below the screen") << 40;
    QTest::newRow("room below the last row") << 2;
  }
  void paintsAsAPlainViewDoes() {
    QFETCH(int, rows);
    InstallSkin(*qApp);
    QStandardItemModel model;
    Fill(model, rows);
    QTreeView plain;
    ListTreeView list;
    Place(plain, model);
    Place(list, model);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32),
             plain.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
  }

  void aScrollPaintsOnlyTheRowsThatComeIntoView() {
    InstallSkin(*qApp);
    QStandardItemModel model;
    Fill(model, 200);
    ListTreeView list;
    auto* counting = new CountingDelegate(&list);
    list.setItemDelegate(counting);
    Place(list, model);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTRY_VERIFY(counting->paints > 0);
    const int onScreen = counting->paints;  // every cell shown

    counting->paints = 0;
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + 3);
    QTRY_VERIFY(counting->paints > 0);
    QTest::qWait(20);
    QVERIFY2(counting->paints < onScreen / 2, qPrintable(QString::number(counting->paints)));

    // What the screen shows after the move is what a fresh paint of the list shows.
    QCOMPARE(OnScreen(list), list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
  }

};

QTEST_MAIN(ListTreeViewTest)
#include "list_tree_view_test.moc"
