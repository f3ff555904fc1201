// The lists' scroll bar. Its groove, the same at every value, is painted once and kept; each
// step of a scroll paints only the slider and the arrows over it. The style's groove is a
// gradient the height of the list, and painting it was most of a scroll bar's paint, done at
// every step of a scroll.
#pragma once
#include <QPixmap>
#include <QScrollBar>
#include <QSize>

namespace moque {

class ListScrollBar : public QScrollBar {
 public:
  explicit ListScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Paints with the kept groove now (false: as Qt paints it, hovered or pressed or a style
  // whose groove depends on more than the look of the bar).
  bool PaintsKeptGroove() const { return keptPaints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the groove's pixels depend on.
  struct Look {
    const QStyle* style = nullptr;
    qint64 palette = 0;
    int orientation = 0;
    int state = 0;
    int direction = 0;
    QSize size;
    qreal ratio = 1;
    friend bool operator==(const Look&, const Look&) = default;
  };

  bool Keep(const Look& look, const QStyleOptionSlider& option);

  Look look_;
  QPixmap groove_;
  bool usable_ = false;  // the kept groove with the rest over it paints what the style paints
  bool keptPaints_ = false;
};

}  // namespace moque
