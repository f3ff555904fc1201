#include "forms/cell_text_delegate.h"

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace moque {

namespace {

// Enough for every cell of a list on screen many times over; a list scrolled through from
// end to end starts again rather than keeping every row it ever showed.
constexpr qsizetype kMostTexts = 4096;
// Cells look alike by their state, features and size: a few dozen kinds in a list.
constexpr qsizetype kMostLooks = 256;

}  // namespace

const QStaticText& CellTextDelegate::Laid(const QString& text, int width, const QStyleOptionViewItem& option) const {
  const TextKey key{text, width, static_cast<int>(option.textElideMode), static_cast<int>(option.direction)};
  if (auto kept = texts_.constFind(key); kept != texts_.cend()) return *kept;
  if (texts_.size() >= kMostTexts) texts_.clear();
  QTextOption layout;
  layout.setTextDirection(option.direction);
  layout.setWrapMode(QTextOption::NoWrap);
  const auto lay = [&](const QString& shown) {
    QStaticText laid(shown);
    laid.setTextFormat(Qt::PlainText);
    laid.setTextOption(layout);
    laid.prepare(QTransform(), option.font);
    return laid;
  };
  // Most texts fit their cell: laid out once as they are, they are elided (and laid out
  // again) only when they do not.
  QStaticText laid = lay(text);
  if (laid.size().width() > width) {
    const QString elided = QFontMetrics(option.font).elidedText(text, option.textElideMode, width);
    if (elided != text) laid = lay(elided);
  }
  return *texts_.insert(key, laid);
}

bool CellTextDelegate::PaintsNothing(const QStyleOptionViewItem& cell, const QStyle* style) const {
  // A brush of the model's own, a check box or an icon is always painted.
  if (cell.backgroundBrush.style() != Qt::NoBrush || (cell.features & (QStyleOptionViewItem::HasCheckIndicator |
                                                                        QStyleOptionViewItem::HasDecoration)))
    return false;
  const LookKey key{style,
                    cell.palette.cacheKey(),
                    static_cast<int>(cell.state),
                    static_cast<int>(cell.features),
                    static_cast<int>(cell.viewItemPosition),
                    static_cast<int>(cell.direction),
                    cell.rect.size()};
  if (auto known = blank_.constFind(key); known != blank_.cend()) return *known;
  if (blank_.size() >= kMostLooks) blank_.clear();
  QImage aside(cell.rect.size(), QImage::Format_ARGB32_Premultiplied);
  aside.fill(Qt::transparent);
  {
    QPainter painter(&aside);
    QStyleOptionViewItem moved = cell;
    moved.rect.moveTo(0, 0);
    style->drawControl(QStyle::CE_ItemViewItem, &moved, &painter, cell.widget);
  }
  bool nothing = true;
  for (int y = 0; y < aside.height() && nothing; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(aside.constScanLine(y));
    nothing = std::all_of(line, line + aside.width(), [](QRgb pixel) { return qAlpha(pixel) == 0; });
  }
  blank_.insert(key, nothing);
  return nothing;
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
  // Most cells of a list are plain, and the style paints nothing of them but their text.
  const QString text = cell.text;
  cell.text.clear();
  if (!PaintsNothing(cell, style)) style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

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
