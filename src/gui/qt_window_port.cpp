/*
 * Carries the core's window calls to the Qt widgets. Almost every method hands a lambda to
 * OnWindowThread, finds the widget for a Control, casts it to the kind it needs, and converts
 * texts between GBK and QString on the way. A control that is missing or of another kind is passed
 * over, or gives a neutral answer such as false, -1 or an empty string. Progress takes its own
 * path: workers store the latest value in an atomic and post a showing, which a timer paces.
 */
#include "gui/qt_window_port.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>

#include "forms/form_widgets.h"
#include "gui/paced_timer.h"
#include "forms/main_window.h"
#include "shell/dialogs.h"
#include "shell/tray_icon.h"
#include "text/text_ops.h"

namespace moque {

QString FromGbk(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
std::string ToGbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }

namespace {

// The log keeps CR LF between lines as the core writes them; the text widget keeps blocks.
QString ToBlocks(const std::string& gbk) {
  QString text = FromGbk(gbk);
  // The pair is replaced before the lone CR; the other way round, each CR LF would become two line
  // breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// The reverse of ToBlocks: each line break becomes CR LF, so a text that held a lone CR or LF
// comes back with CR LF in its place.
std::string FromBlocks(QString text) {
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return ToGbk(text);
}

// Appends at the end without moving the user's cursor; follows the end when it was shown.
void AppendToEditor(QPlainTextEdit* edit, const QString& text) {
  QScrollBar* bar = edit->verticalScrollBar();
  // Read before the insert, which raises the maximum. Being within two steps of the bottom counts
  // as being at the end.
  const bool atEnd = bar->value() >= bar->maximum() - 2;
  // A cursor of its own on the document, so the editor's visible cursor and selection stay with
  // the user.
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace

QtWindowPort::QtWindowPort(MainWindow& window, TrayIcon& tray, Dialogs& dialogs)
    : window_(window), tray_(tray), dialogs_(dialogs), progressTimer_(new QTimer(&window)) {
  // ArmPaced counts on a single-shot timer: a repeating one would stay active and keep showing.
  progressTimer_->setSingleShot(true);
  QObject::connect(progressTimer_, &QTimer::timeout, &window_, [this] { ShowLatestProgress(); });
}

// The thread the window lives in decides whether OnWindowThread calls directly or queues. A
// blocking queued call to one's own thread would deadlock.
QThread* QtWindowPort::WindowThread() const { return window_.thread(); }
QObject* QtWindowPort::Context() const { return &window_; }

bool QtWindowPort::GetChecked(Control c) {
  return OnWindowThread([&] {
    auto* box = qobject_cast<QCheckBox*>(window_.ControlWidget(c));
    return box != nullptr && box->isChecked();
  });
}

void QtWindowPort::SetChecked(Control c, bool checked) {
  OnWindowThread([&] {
    if (auto* box = qobject_cast<QCheckBox*>(window_.ControlWidget(c))) box->setChecked(checked);
  });
}

std::string QtWindowPort::GetText(Control c) {
  return OnWindowThread([&]() -> std::string {
    QWidget* w = window_.ControlWidget(c);
    if (auto* box = qobject_cast<QComboBox*>(w)) return ToGbk(box->currentText());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // The core holds paths in GBK: a folder it cannot hold would be saved into under
      // another name, so it counts as no folder at all.
      if (c == Control::编辑框_目录 && !FitsGbk(edit->text().toStdString())) return {};
      return ToGbk(edit->text());
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(w)) return FromBlocks(text->toPlainText());
    if (auto* label = qobject_cast<QLabel*>(w)) return ToGbk(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return ToGbk(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) return ToGbk(group->title());
    return {};
  });
}

void QtWindowPort::SetText(Control c, const std::string& gbk) {
  OnWindowThread([&] {
    QWidget* w = window_.ControlWidget(c);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      // An editable box takes any text. A fixed one can only select an entry: findText gives -1
      // for an unknown text, which clears the selection.
      if (box->isEditable()) box->setEditText(FromGbk(gbk));
      else box->setCurrentIndex(box->findText(FromGbk(gbk)));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(FromGbk(gbk));
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
      text->setPlainText(ToBlocks(gbk));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(FromGbk(gbk));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      button->setText(FromGbk(gbk));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      group->setTitle(FromGbk(gbk));
    }
  });
}

void QtWindowPort::AppendText(Control c, const std::string& gbk) {
  // Reading the old text and writing the new one happen in one window-thread call, so appends from
  // two workers cannot overwrite each other. The nested GetText and SetText are already on that
  // thread and run directly.
  OnWindowThread([&] {
    QWidget* w = window_.ControlWidget(c);
    if (auto* text = qobject_cast<QPlainTextEdit*>(w)) AppendToEditor(text, ToBlocks(gbk));
    else SetText(c, GetText(c) + gbk);
  });
}

void QtWindowPort::AppendLine(Control c, const std::string& line) {
  OnWindowThread([&] {
    QWidget* w = window_.ControlWidget(c);
    auto* text = qobject_cast<QPlainTextEdit*>(w);
    if (!text) {
      const std::string current = GetText(c);
      // The break goes between lines, not after the last: "a" and then "b" give "a", CR LF, "b".
      SetText(c, current.empty() ? line : current + "\r\n" + line);
      return;
    }
    const bool empty = text->document()->isEmpty();
    // The break is a plain LF here because the editor works in blocks; FromBlocks turns it into CR
    // LF when the text is read.
    AppendToEditor(text, (empty ? QString() : QStringLiteral("\n")) + ToBlocks(line));
  });
}

void QtWindowPort::SetEnabled(Control c, bool enabled) {
  OnWindowThread([&] {
    if (QWidget* w = window_.ControlWidget(c)) w->setEnabled(enabled);
  });
}

bool QtWindowPort::IsEnabled(Control c) {
  return OnWindowThread([&] {
    QWidget* w = window_.ControlWidget(c);
    // Qt also reports a widget as disabled while a parent of it is disabled, whatever was last set
    // on the widget itself.
    return w != nullptr && w->isEnabled();
  });
}

int QtWindowPort::GetSelectedIndex(Control c) {
  return OnWindowThread([&] {
    auto* box = qobject_cast<QComboBox*>(window_.ControlWidget(c));
    if (!box) return -1;
    // A name typed over a chosen entry is no longer that entry.
    const int index = box->currentIndex();
    // Qt keeps the index while the user types: after choosing "demo" and typing "demo2" the index
    // is still that of "demo", and the answer here is -1. Spaces typed around the name do not
    // count.
    if (box->isEditable() && index >= 0 && box->currentText().trimmed() != box->itemText(index)) return -1;
    return index;
  });
}

void QtWindowPort::SetSelectedIndex(Control c, int index) {
  OnWindowThread([&] {
    auto* box = qobject_cast<QComboBox*>(window_.ControlWidget(c));
    if (!box) return;
    // An index outside the list clears the selection; with 3 entries, 0 to 2 select and 3 gives
    // -1.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  });
}

void QtWindowPort::AddItem(Control c, const std::string& gbk, int value) {
  OnWindowThread([&] {
    auto* box = qobject_cast<QComboBox*>(window_.ControlWidget(c));
    if (!box) return;
    // Index and typed text are taken before the add, because Qt's automatic selection may replace
    // both.
    const int before = box->currentIndex();
    const QString typed = box->currentText();
    // The value is stored as the item's data, where ItemValue finds it.
    box->addItem(FromGbk(gbk), value);
    // Adding an item selects nothing; Qt would select the first item of an empty box.
    if (before == -1 && box->currentIndex() != -1) {
      // Signals are held back so that undoing the selection does not reach listeners as another
      // change. Setting -1 also empties the edit line, so the typed text is put back.
      QSignalBlocker block(box);
      box->setCurrentIndex(-1);
      if (box->isEditable()) box->setEditText(typed);
    }
  });
}

void QtWindowPort::ClearItems(Control c) {
  OnWindowThread([&] {
    if (auto* box = qobject_cast<QComboBox*>(window_.ControlWidget(c))) box->clear();
  });
}

int QtWindowPort::ItemCount(Control c) {
  return OnWindowThread([&] {
    auto* box = qobject_cast<QComboBox*>(window_.ControlWidget(c));
    return box ? box->count() : 0;
  });
}

int QtWindowPort::ItemValue(Control c, int index) {
  return OnWindowThread([&] {
    auto* box = qobject_cast<QComboBox*>(window_.ControlWidget(c));
    // -1 means there is no such item. An item stored with the value -1 would look the same to the
    // caller.
    if (!box || index < 0 || index >= box->count()) return -1;
    return box->itemData(index).toInt();
  });
}

int QtWindowPort::GetSelectedRow(Control list) {
  return OnWindowThread([&] {
    auto* view = qobject_cast<QTreeView*>(window_.ControlWidget(list));
    if (!view || !view->selectionModel()) return -1;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // With several rows selected this gives the first one the selection model lists, which need
    // not be the topmost.
    return rows.isEmpty() ? -1 : rows.first().row();
  });
}

void QtWindowPort::SetTabPage(int page) {
  OnWindowThread([&] { window_.选择夹->setCurrentIndex(page); });
}

// The control argument is not looked at: the period always goes to the one timer below.
void QtWindowPort::SetTimerPeriod(Control, int ms) {
  OnWindowThread([&] {
    QTimer* timer = window_.时钟_全局速度;
    // Zero or less stops the timer; Qt would otherwise fire a zero interval without pause. A timer
    // already running at this period is left alone, since start() would begin its interval again
    // and calls repeated often enough would keep it from ever firing.
    if (ms <= 0) timer->stop();
    else if (!timer->isActive() || timer->interval() != ms) timer->start(ms);
  });
}

void QtWindowPort::SetProgressPosition(int percent) {
  OnWindowThread([&] { window_.进度条_2->setValue(percent); });
}

// Readings and downloads tell their progress from workers, often; no worker waits for the
// window thread to show it. Only the latest value is shown, at most every kProgressMs; 0 and
// 100 (a start, an end) are posted at once, so they are shown in order, before whatever the
// same worker posts or runs there afterwards.
void QtWindowPort::ShowProgress(int percent) {
  // Stored before anything is posted, so the showing finds this value or a newer one.
  progressLatest_.store(percent);
  if (QThread::currentThread() == WindowThread()) {
    ShowLatestProgress();
  } else if (percent <= 0 || percent >= 100) {
    // The ends go round the scheduled flag, so a showing already waiting for its timer does not
    // hold them up.
    QMetaObject::invokeMethod(&window_, [this] { ShowLatestProgress(); }, Qt::QueuedConnection);
  } else if (!progressScheduled_.exchange(true)) {
    // Only the call that turns the flag from false to true posts. If 41, 42 and 43 are stored
    // before the showing runs, one event is posted and 43 is shown.
    QMetaObject::invokeMethod(&window_, [this] { ArmProgress(); }, Qt::QueuedConnection);
  }
}

// progressShown_ is not started until the first showing, so that one waits 0 ms.
void QtWindowPort::ArmProgress() { ArmPaced(*progressTimer_, progressShown_, kProgressMs); }

void QtWindowPort::ShowLatestProgress() {
  // Cleared before the value is read: a value stored after this read schedules a new showing.
  progressScheduled_.store(false);
  // This showing takes the place of one still waiting on the timer, and the next period is counted
  // from here.
  progressTimer_->stop();
  progressShown_.start();
  const int percent = progressLatest_.load();
  // QProgressBar repaints itself at once for a new value, a paint and a flush to the display
  // of its own, with the window's background behind it. With its updates off for the change
  // it is only marked, and painted with the label and the lists in the window's next paint.
  QProgressBar* bar = window_.进度条_2;
  bar->setUpdatesEnabled(false);
  bar->setValue(percent);
  bar->setUpdatesEnabled(true);
  window_.标签_进度2->setText(QString::number(percent) + QLatin1Char('%'));
}

void QtWindowPort::SetStatusPart(int part, const std::string& gbk) {
  OnWindowThread([&] {
    if (QLabel* label = window_.StatusPart(part)) label->setText(FromGbk(gbk));
  });
}

WindowState QtWindowPort::GetWindowState() {
  // Only minimised is told apart; a maximised window is reported as Normal.
  return OnWindowThread([&] { return window_.isMinimized() ? WindowState::Minimised : WindowState::Normal; });
}

void QtWindowPort::SetWindowState(WindowState state) {
  OnWindowThread([&] {
    if (state == WindowState::Minimised) {
      // Only the minimised bit is changed, here and below, so a maximised window is still
      // maximised when it comes back.
      window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
    } else {
      window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
      // A hidden window only has its state changed; it is not raised or given the focus until it
      // is visible.
      if (window_.isVisible()) {
        window_.raise();
        window_.activateWindow();
      }
    }
  });
}

void QtWindowPort::SetWindowVisible(bool visible) {
  OnWindowThread([&] {
    window_.setVisible(visible);
    if (visible) window_.raise();
  });
}

void QtWindowPort::ShowPopupMenu(PopupMenu menu) {
  // popup() returns without waiting for a choice, so a calling worker is not held while the menu
  // is open. Every value other than 托 opens 右键.
  OnWindowThread([&] { (menu == PopupMenu::托 ? window_.托 : window_.右键)->popup(QCursor::pos()); });
}

void QtWindowPort::MessageBox(const std::string& text, const std::string& title) {
  // A worker that calls this waits until the dialog call has returned.
  OnWindowThread([&] { dialogs_.MessageBox(&window_, FromGbk(text), FromGbk(title)); });
}

void QtWindowPort::ShowBalloon(const std::string& text, const std::string& title) {
  // The tray takes the title first, the reverse of this method's own order.
  OnWindowThread([&] { tray_.ShowBalloon(FromGbk(title), FromGbk(text)); });
}

// Uses the dialogs directly, so it must run on the window thread; both choosers call it from
// inside OnWindowThread. After a refusal the chooser is not opened again: the caller gets the
// empty string.
std::string QtWindowPort::ChosenPath(const QString& path) {
  if (FitsGbk(path.toStdString())) return ToGbk(path);
  const QString text =
      QString::fromUtf8("这个位置的名称中有本程序无法处理的文字（程序内部使用GBK编码），请另选一个位置：\n") + path;
  dialogs_.MessageBox(&window_, text, QString());
  return {};
}

std::string QtWindowPort::ChooseFolder(const std::string& title, const std::string& initialFolder) {
  return OnWindowThread(
      [&] { return ChosenPath(dialogs_.ChooseFolder(&window_, FromGbk(title), FromGbk(initialFolder))); });
}

std::string QtWindowPort::ChooseSaveFile(const std::string& title, const std::string& filter,
                                         const std::string& defaultSuffix, const std::string& initialFolder) {
  return OnWindowThread([&] {
    return ChosenPath(dialogs_.ChooseSaveFile(&window_, FromGbk(title), FromGbk(filter), FromGbk(defaultSuffix),
                                              FromGbk(initialFolder)));
  });
}

void QtWindowPort::OpenWithDesktop(const std::string& target) {
  OnWindowThread([&] { dialogs_.Open(FromGbk(target)); });
}

}  // namespace moque
