// A window and its form kept in memory: the command line's controls, and the window of the
// tests and benchmarks. Every call is recorded; texts are GBK. Callable from any thread.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "state/control_form.h"
#include "state/control_window.h"

namespace moque {

class MemoryWindow : public ControlWindow, public ControlForm<MemoryWindow> {
 public:
  struct Combo {
    std::vector<std::pair<std::string, int>> items;
    int selected = -1;
  };

  // The window port.
  std::string GetText(Control c);
  void SetText(Control c, const std::string& text) override;
  void AppendText(Control c, const std::string& text) override;
  void AppendLine(Control c, const std::string& line) override;  // one step, like the window thread
  void SetEnabled(Control c, bool enabled) override;
  bool IsEnabled(Control c) override;
  int GetSelectedIndex(Control c) override;
  void SetSelectedIndex(Control c, int index) override;
  void AddItem(Control c, const std::string& text, int value = 0) override;
  void ClearItems(Control c) override;
  int ItemCount(Control c);
  int ItemValue(Control c, int index) override;
  int GetSelectedRow(Control list);
  void SetTabPage(int page) override;
  void SetTimerPeriod(Control timer, int ms) override;
  void SetProgressPosition(int percent) override;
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

  // The form the command line sets from its options.
  void SetUser(const std::string& user) { SetText(Control::组合框_用户名, user); }

  // Settings and observations (all texts GBK).
  void FillFormItems();  // the fixed items of 组合框_图片名, 组合框_重命名 and 组合框_下载
  std::vector<std::pair<std::string, int>> Items(Control c);
  void SetSelectedRow(Control list, int row);
  std::vector<std::string> LogLines();        // the information box split at CR LF, clock prefix removed
  std::vector<std::string> Calls();           // "MessageBox(title|text)", "Balloon(...)", "Open(...)", ...
  std::vector<std::string> MessageBoxTitles();
  std::string StatusPart(int part);
  int TabPage();
  int TimerPeriod();
  int ProgressPosition();
  WindowState State();
  bool Visible();

  std::string folderAnswer;    // what ChooseFolder returns
  std::string saveFileAnswer;  // what ChooseSaveFile returns
  bool keepsLog = true;        // false: the information box keeps nothing (long benchmark runs)

  // A typed choice needs no items: the form's choices are fixed.
  void SetChoice(Control c, int index);
  bool GetChecked(Control c);
  void SetChecked(Control c, bool checked);

 protected:
  void Record(const std::string& call);
  std::recursive_mutex mutex_;

 private:
  std::map<Control, std::string> texts_;
  std::map<Control, bool> disabled_;
  std::map<Control, bool> checked_;
  std::map<Control, Combo> combos_;
  std::map<Control, int> selectedRows_;
  std::map<int, std::string> statusParts_;
  std::vector<std::string> calls_;
  std::vector<std::string> messageTitles_;
  int tabPage_ = 0;
  int timerPeriod_ = 0;
  int progress_ = 0;
  WindowState state_ = WindowState::Normal;
  bool visible_ = true;
};

}  // namespace moque
