// The window port over the Qt main window. A call from a worker runs on the window thread
// (blocking queued) and has taken effect when it returns; on the window thread it runs
// directly. ShowProgress is the exception: a worker's progress is posted, not waited for, and
// shown at most every kProgressMs (0 and 100 at once).
// Texts cross as GBK and are shown as UTF-8.
#pragma once
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <type_traits>

#include "state/control_form.h"
#include "state/control_window.h"

class QString;
class QTimer;

namespace moque {

class Dialogs;
class MainWindow;
class TrayIcon;

QString FromGbk(const std::string& gbk);
std::string ToGbk(const QString& text);

// Also the form: the core reads its inputs from the widgets.
class QtWindowPort : public ControlWindow, public ControlForm<QtWindowPort> {
 public:
  QtWindowPort(MainWindow& window, TrayIcon& tray, Dialogs& dialogs);
  // A download tells its progress on every percent, up to a hundred times in a fraction of a
  // second; each shown value costs the window a repaint the download's processors could use.
  // Ten showings a second, as often as the lists show their changed rows.
  static constexpr int kProgressMs = 100;

  std::string GetText(Control c);
  void SetText(Control c, const std::string& text) override;
  void AppendText(Control c, const std::string& text) override;
  void AppendLine(Control c, const std::string& line) override;
  void SetEnabled(Control c, bool enabled) override;
  bool IsEnabled(Control c) override;
  int GetSelectedIndex(Control c) override;
  void SetSelectedIndex(Control c, int index) override;
  void AddItem(Control c, const std::string& text, int value = 0) override;
  void ClearItems(Control c) override;
  int ItemCount(Control c);
  int ItemValue(Control c, int index) override;
  int GetSelectedRow(Control list);  // -1 when none
  void SetChoice(Control c, int index) { SetSelectedIndex(c, index); }
  bool GetChecked(Control c);
  void SetChecked(Control c, bool checked);
  void SetTabPage(int page) override;
  void SetTimerPeriod(Control timer, int ms) override;
  void SetProgressPosition(int percent) override;
  void ShowProgress(int percent) override;  // posted from a worker, not waited for
  void SetStatusPart(int part, const std::string& text) override;
  WindowState GetWindowState() override;
  void SetWindowState(WindowState state) override;
  void SetWindowVisible(bool visible) override;
  void ShowPopupMenu(PopupMenu menu) override;
  void MessageBox(const std::string& text, const std::string& title) override;
  void ShowBalloon(const std::string& text, const std::string& title) override;
  std::string ChooseFolder(const std::string& title, const std::string& initialFolder) override;
  std::string ChooseSaveFile(const std::string& title, const std::string& filter, const std::string& defaultSuffix,
                             const std::string& initialFolder) override;
  void OpenWithDesktop(const std::string& target) override;

  // Runs fn on the window thread and returns its result.
  template <class Fn>
  auto OnWindowThread(Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Result = std::invoke_result_t<Fn&>;
    if (QThread::currentThread() == WindowThread()) return fn();
    if constexpr (std::is_void_v<Result>) {
      QMetaObject::invokeMethod(Context(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
    } else {
      Result result{};
      QMetaObject::invokeMethod(Context(), [&fn, &result] { result = fn(); }, Qt::BlockingQueuedConnection);
      return result;
    }
  }

 private:
  QThread* WindowThread() const;
  QObject* Context() const;
  // A chosen path as GBK; one GBK cannot hold is refused with a message and gives "".
  std::string ChosenPath(const QString& path);
  // Window thread: shows progressLatest_ now, or when kProgressMs have passed since the last.
  void ArmProgress();
  void ShowLatestProgress();

  MainWindow& window_;
  TrayIcon& tray_;
  Dialogs& dialogs_;
  std::atomic<int> progressLatest_{0};
  std::atomic<bool> progressScheduled_{false};  // an ArmProgress is posted or its timer runs
  QTimer* progressTimer_;                         // child of the window
  QElapsedTimer progressShown_;
};

}  // namespace moque
