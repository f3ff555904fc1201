#include "forms/cell_text_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace moque {

namespace {

// Enough for every cell of a list on screen many times over; a list scrolled through from
// end to end starts again rather than keeping every row it ever showed.
constexpr qsizetype kMostTexts = 4096;

}  // namespace

const QStaticText& CellTextDelegate::Laid(const QString& text, int width, const QStyleOptionViewItem& option) const {
  const TextKey key{text, width, static_cast<int>(option.textElideMode), static_cast<int>(option.direction)};
  if (auto kept = texts_.constFind(key); kept != texts_.cend()) return *kept;
  if (texts_.size() >= kMostTexts) texts_.clear();
  QStaticText laid(QFontMetrics(option.font).elidedText(text, option.textElideMode, width));
  laid.setTextFormat(Qt::PlainText);
  QTextOption layout;
  layout.setTextDirection(option.direction);
  layout.setWrapMode(QTextOption::NoWrap);
  laid.setTextOption(layout);
  laid.prepare(QTransform(), option.font);
  return *texts_.insert(key, laid);
}

void CellTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const QWidget* widget = cell.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // What the style lays out otherwise (several lines, wrapping, an open editor) stays with it.
  if (cell.text.isEmpty() || (cell.features & QStyleOptionViewItem::WrapText) ||
      (cell.state & QStyle::State_Editing) || cell.text.contains(QLatin1Char('\n')) ||
      cell.text.contains(QChar::LineSeparator)) {
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    return;
  }
  if (cell.font != font_) {
    texts_.clear();
    areas_.clear();
    font_ = cell.font;
  }
  const AreaKey areaKey{cell.rect.size(), static_cast<int>(cell.features), static_cast<int>(cell.direction)};
  auto area = areas_.constFind(areaKey);
  if (area == areas_.cend())
    area = areas_.insert(areaKey,
                         style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).translated(-cell.rect.topLeft()));
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, widget) + 1;
  const QRect room = area->translated(cell.rect.topLeft()).adjusted(margin, 0, -margin, 0);

  // The style draws the cell without its text (background, selection, check box, focus),
  // which it does without laying the text out; the kept text goes on top as it would.
  const QString text = cell.text;
  cell.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

  QPalette::ColorGroup group = (cell.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(cell.state & QStyle::State_Active)) group = QPalette::Inactive;
  const QStaticText& laid = Laid(text, room.width(), cell);
  const QRect at = QStyle::alignedRect(cell.direction, cell.displayAlignment, laid.size().toSize(), room);
  painter->save();
  painter->setPen(cell.palette.color(
      group, (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(cell.font);
  painter->drawStaticText(at.topLeft(), laid);
  painter->restore();
}

}  // namespace moque
