/*
 * Keeps child widgets at fixed form positions inside tab pages and reports double clicks on a
 * watched widget. Place stores the wanted rectangle on the child itself, and PlaceChildren turns
 * it into page coordinates again whenever a page or its stack moves, resizes or is shown.
 */
#include "forms/form_widgets.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace moque {

namespace {

constexpr const char* kFormRect = "formRect";
}  // namespace

// Pages lie in the tab control's page stack; their children keep their form places.
void FormTabWidget::PlaceChildren() {
  for (int i = 0; i < count(); ++i) {
    QWidget* page = widget(i);
    // With the page at (2, 22) in the tab control, a form place of (10, 50) becomes (8, 28) on the
    // page.
    const QPoint origin = page->mapTo(this, QPoint(0, 0));
    for (QObject* object : page->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (!child) continue;
      const QVariant rect = child->property(kFormRect);
      // Children that never went through Place have no stored rectangle and stay where they are.
      if (rect.isValid()) child->setGeometry(rect.toRect().translated(-origin));
    }
  }
}

void FormTabWidget::Place(QWidget* child, const QRect& rect) {
  child->setProperty(kFormRect, rect);
  child->setGeometry(rect.translated(0, -20));  // until the tab control lays out its pages
  for (QWidget* w = child->parentWidget(); w; w = w->parentWidget()) {
    if (auto* tabs = qobject_cast<FormTabWidget*>(w)) {
      tabs->PlaceChildren();
      break;
    }
  }
}

void FormTabWidget::tabInserted(int index) {
  QTabWidget::tabInserted(index);
  if (QWidget* page = widget(index)) {
    page->installEventFilter(this);
    // When the stack moves, the page's offset changes without the page itself getting a Move
    // event.
    if (QWidget* stack = page->parentWidget(); stack && stack != this) stack->installEventFilter(this);
  }
  PlaceChildren();
}

bool FormTabWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
    PlaceChildren();
  return QTabWidget::eventFilter(watched, event);
}

DoubleClickWatcher::DoubleClickWatcher(QWidget* target, QObject* parent) : QObject(parent) {
  target->installEventFilter(this);
}

bool DoubleClickWatcher::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on, so the target still handles its double click.
  if (event->type() == QEvent::MouseButtonDblClick) emit doubleClicked();
  return QObject::eventFilter(watched, event);
}

}  // namespace moque
