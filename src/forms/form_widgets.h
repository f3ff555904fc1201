// Small widgets that let the windows keep the absolute positions of their forms.
#pragma once
#include <QObject>
#include <QRect>
#include <QTabWidget>

class QWidget;

namespace moque {

// A tab control whose pages' children are placed in the tab control's own coordinates
// (the tab bar included), as the form gives them, whatever height the tab bar has.
class FormTabWidget : public QTabWidget {
  Q_OBJECT
 public:
  using QTabWidget::QTabWidget;
  // Places child (a widget of a page) at rect, given relative to the tab control.
  static void Place(QWidget* child, const QRect& rect);

 protected:
  void tabInserted(int index) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceChildren();
};

// Reports double clicks on a widget (for edit boxes, whose own double click selects text).
class DoubleClickWatcher : public QObject {
  Q_OBJECT
 public:
  // Watches target; for a scroll area pass its viewport.
  DoubleClickWatcher(QWidget* target, QObject* parent);

 signals:
  void doubleClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace moque
