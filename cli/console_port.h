// The window port of the command line: controls kept in memory and set from the options,
// the information box printed line by line, message boxes printed, the save dialog answered
// from --out. Callable from any thread.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "state/window_port.h"
#include "console.h"

namespace moque::cli {

class ConsolePort : public WindowPort {
 public:
  explicit ConsolePort(Console& console) : console_(console) {}

  std::string GetText(Control c) override;
  void SetText(Control c, const std::string& text) override;
  void AppendText(Control c, const std::string& text) override;
  void AppendLine(Control c, const std::string& line) override;
  void SetEnabled(Control c, bool enabled) override;
  bool IsEnabled(Control c) override;
  int GetSelectedIndex(Control c) override;
  void SetSelectedIndex(Control c, int index) override;
  void AddItem(Control c, const std::string& text, int value = 0) override;
  void ClearItems(Control c) override;
  int ItemCount(Control c) override;
  int ItemValue(Control c, int index) override;
  int GetSelectedRow(Control list) override { (void)list; return -1; }
  void SetTabPage(int) override {}
  void SetTimerPeriod(Control timer, int ms) override;
  void SetProgressPosition(int) override {}
  void SetStatusPart(int part, const std::string& text) override;
  WindowState GetWindowState() override { return WindowState::Normal; }
  void SetWindowState(WindowState) override {}
  void SetWindowVisible(bool) override {}
  void ShowPopupMenu(PopupMenu) override {}
  void MessageBox(const std::string& text, const std::string& title) override;
  void ShowBalloon(const std::string&, const std::string&) override {}
  std::string ChooseFolder(const std::string&, const std::string&) override { return ""; }
  std::string ChooseSaveFile(const std::string& title, const std::string& filter, const std::string& defaultSuffix,
                             const std::string& initialFolder) override;
  void OpenWithDesktop(const std::string&) override {}

  // What the save dialog answers (GBK); "" = cancelled.
  void SetSaveFileAnswer(const std::string& gbkPath);
  // Titles of the message boxes shown so far (GBK).
  std::vector<std::string> MessageBoxTitles();
  std::string StatusPart(int part);
  int TimerPeriod();
  // Told whenever the timer period changes (on the caller's thread).
  void SetTimerListener(std::function<void(int ms)> listener);

 private:
  struct Combo {
    std::vector<std::pair<std::string, int>> items;
    int selected = -1;
  };

  Console& console_;
  std::mutex mutex_;
  std::map<Control, std::string> texts_;
  std::map<Control, bool> enabled_;
  std::map<Control, Combo> combos_;
  std::map<int, std::string> statusParts_;
  std::vector<std::string> messageTitles_;
  std::string saveFileAnswer_;
  int timerPeriod_ = 0;
  std::function<void(int)> timerListener_;
};

}  // namespace moque::cli
