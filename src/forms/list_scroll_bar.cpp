#include "forms/list_scroll_bar.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <functional>

namespace moque {

namespace {

// Everything of the bar but its groove: the pages, the slider and the arrows.
const QStyle::SubControls kAllButGroove = QStyle::SubControls(QStyle::SC_All) & ~QStyle::SubControls(QStyle::SC_ScrollBarGroove);

QImage Painted(const QSize& size, qreal ratio, const std::function<void(QPainter&)>& paint) {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint(painter);
  return image;
}

}  // namespace

ListScrollBar::ListScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

bool ListScrollBar::Keep(const Look& look, const QStyleOptionSlider& option) {
  if (look == look_ && !groove_.isNull()) return usable_;
  look_ = look;
  QStyleOptionSlider groove = option;
  groove.subControls = QStyle::SC_ScrollBarGroove;
  const QImage alone = Painted(size(), look.ratio, [&](QPainter& painter) {
    style()->drawComplexControl(QStyle::CC_ScrollBar, &groove, &painter, this);
  });
  groove_ = QPixmap::fromImage(alone);
  // The bar painted whole, and the kept groove with the rest over it, must be the same: a
  // style may paint the groove as part of the pages, or after the slider.
  QStyleOptionSlider rest = option;
  rest.subControls = kAllButGroove;
  QStyleOptionSlider whole = option;
  whole.subControls = QStyle::SC_All;
  const QImage layered = Painted(size(), look.ratio, [&](QPainter& painter) {
    painter.drawPixmap(0, 0, groove_);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &rest, &painter, this);
  });
  const QImage inOne = Painted(size(), look.ratio, [&](QPainter& painter) {
    style()->drawComplexControl(QStyle::CC_ScrollBar, &whole, &painter, this);
  });
  usable_ = layered == inOne;
  return usable_;
}

void ListScrollBar::paintEvent(QPaintEvent* event) {
  // Hovered or pressed parts are known to Qt's own painting only.
  keptPaints_ = false;
  if (underMouse() || isSliderDown() || QApplication::mouseButtons() != Qt::NoButton) {
    QScrollBar::paintEvent(event);
    return;
  }
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.activeSubControls = QStyle::SC_None;
  const Look look{style(),
                  option.palette.cacheKey(),
                  static_cast<int>(option.orientation),
                  static_cast<int>(option.state),
                  static_cast<int>(option.direction),
                  size(),
                  devicePixelRatio()};
  if (!Keep(look, option)) {
    QScrollBar::paintEvent(event);
    return;
  }
  keptPaints_ = true;
  QPainter painter(this);
  painter.drawPixmap(0, 0, groove_);
  option.subControls = kAllButGroove;
  style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

}  // namespace moque
