// The window's report-style lists. The view paints its own background, so Qt may take the
// viewport as opaque and scroll it by moving the pixels already drawn, painting only the
// rows that come into view. With the skin's style sheet the viewport is not filled by Qt,
// and every step of a scroll repainted every row on screen and the widgets behind them.
#pragma once
#include <QTreeView>

namespace moque {

class ListTreeView : public QTreeView {
 public:
  explicit ListTreeView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Qt asks the display where the pointer is at every step of a scroll, a round trip to the
  // display server, to update the row under it. With the pointer elsewhere there is none.
  void verticalScrollbarValueChanged(int value) override;
};

}  // namespace moque
