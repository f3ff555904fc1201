// Every text the main window can show fits its control with the skin's font.
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>

#ifndef Q_MOC_RUN
#include "gui_harness.h"
#include "app/list_reading.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

// The width a control gives its text, as its style lays it out.
int TextRoom(QWidget* w) {
  QStyle* style = w->style();
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    opt.subControls = QStyle::SC_All;
    int room = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
    // An edit field keeps the line edit's own margins.
    if (box->isEditable()) room -= 4;
    return room;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    const QMargins margins = edit->textMargins();
    return style->subElementRect(QStyle::SE_LineEditContents, &opt, edit).width() - 4 - margins.left() -
           margins.right();
  }
  if (auto* check = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(check);
    opt.text = check->text();
    return style->subElementRect(QStyle::SE_CheckBoxContents, &opt, check).width();
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    return style->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
  }
  if (auto* label = qobject_cast<QLabel*>(w)) return label->contentsRect().width() - 2 * label->margin();
  return w->width();
}

void ExpectFits(QWidget* w, const QString& text, QStringList& misfits) {
  // Up to the right edge of the ink: a full-width colon's blank right half may be cut.
  const int need = QFontMetrics(w->font()).tightBoundingRect(text).right() + 1;
  const int room = TextRoom(w);
  if (need > room)
    misfits << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(need).arg(room);
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

}  // namespace

class TextFitTest : public QObject {
  Q_OBJECT

 private slots:
  void everyTextFitsItsControl() {
    Harness h;
    h.Start();
    MainWindow& w = h.W();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList misfits;
    // Captions as they stand.
    for (QLabel* label : {w.标签1, w.标签2, w.标签3, w.标签4, w.标签5, w.标签6, w.标签7, w.标签9})
      ExpectFits(label, label->text(), misfits);
    for (QPushButton* button : {w.按钮_提取, w.按钮_导出, w.按钮_迅雷, w.按钮_下载, w.按钮_停止, w.按钮_浏览})
      ExpectFits(button, button->text(), misfits);
    ExpectFits(w.复选框_全选, w.复选框_全选->text(), misfits);
    // Every item of the lists.
    for (QComboBox* box : {w.组合框_相册类型, w.组合框_图片名, w.组合框_重命名, w.组合框_下载})
      for (const QString& item : Items(box)) ExpectFits(box, item, misfits);
    // Texts written at run time, at their longest.
    ExpectFits(w.标签_进度2, QStringLiteral("100%"), misfits);
    ExpectFits(w.编辑框_任务数, QStringLiteral("1000"), misfits);
    for (int part : {0, 2, 4, 6}) ExpectFits(w.StatusPart(part), w.StatusPart(part)->text(), misfits);
    ExpectFits(w.StatusPart(3), QStringLiteral("9999"), misfits);
    ExpectFits(w.StatusPart(5), QStringLiteral("99999.9kb/s"), misfits);
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("\n"))));
  }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
