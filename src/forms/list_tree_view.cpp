#include "forms/list_tree_view.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "forms/list_scroll_bar.h"

namespace moque {

namespace {

// The viewport is filled here, and the scroll bar fills all it covers. Saying so spares
// repainting the widgets behind them at each step of a scroll.
void MarkOpaque(QWidget* widget) { widget->setAttribute(Qt::WA_OpaquePaintEvent); }

}  // namespace

ListTreeView::ListTreeView(QWidget* parent) : QTreeView(parent) {
  setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
  for (QWidget* part : {viewport(), static_cast<QWidget*>(verticalScrollBar())}) {
    MarkOpaque(part);
    // A style sheet's style clears the mark when it polishes a widget, also one set after
    // the window was made; it is set again once the style is done.
    part->installEventFilter(this);
  }
}

bool ListTreeView::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) &&
      (watched == viewport() || watched == verticalScrollBar()))
    MarkOpaque(static_cast<QWidget*>(watched));
  return QTreeView::eventFilter(watched, event);
}

void ListTreeView::verticalScrollbarValueChanged(int value) {
  // The view also fetches more rows of a model that has them at the end of the scroll.
  if (viewport()->underMouse() || (model() != nullptr && model()->canFetchMore(rootIndex())))
    QTreeView::verticalScrollbarValueChanged(value);
}

void ListTreeView::paintEvent(QPaintEvent* event) {
  {
    // What Qt would fill for a viewport it paints the background of: the space below the
    // last row and beside the last column is the list's too.
    QPainter painter(viewport());
    QWidget* area = viewport();
    for (const QRect& rect : event->region()) painter.fillRect(rect, area->palette().brush(area->backgroundRole()));
  }
  QTreeView::paintEvent(event);
}

}  // namespace moque
