#include "forms/list_tree_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace moque {

ListTreeView::ListTreeView(QWidget* parent) : QTreeView(parent) {
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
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
