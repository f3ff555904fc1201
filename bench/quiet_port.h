// A window for the benchmarks: keeps texts and selections, shows nothing.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "state/window_port.h"

namespace moque::bench {

// Stands in for a real window by remembering only the text and the selected index of each control,
// under one lock so that several threads may call it. What is set can be read back; the other
// setters do nothing, and the other queries give fixed answers.
class QuietPort : public WindowPort {
 public:
  std::string GetText(Control c) override {
    std::lock_guard lock(mutex_);
    // Indexing adds an empty text for a control that was never set, so even this read changes the
    // map and needs the lock.
    return texts_[c];
  }
  void SetText(Control c, const std::string& text) override {
    std::lock_guard lock(mutex_);
    texts_[c] = text;
  }
  void AppendText(Control, const std::string&) override {}
  void AppendLine(Control, const std::string&) override {}
  void SetEnabled(Control, bool) override {}
  // Stays true even after SetEnabled with false, which is not remembered.
  bool IsEnabled(Control) override { return true; }
  int GetSelectedIndex(Control c) override {
    std::lock_guard lock(mutex_);
    auto it = selected_.find(c);
    // A control without a stored selection answers -1, and looking it up adds no entry.
    return it == selected_.end() ? -1 : it->second;
  }
  void SetSelectedIndex(Control c, int index) override {
    std::lock_guard lock(mutex_);
    selected_[c] = index;
  }
  void AddItem(Control, const std::string&, int) override {}
  void ClearItems(Control) override {}
  // Added items are dropped, so the count stays 0 while a selected index can still be stored.
  int ItemCount(Control) override { return 0; }
  int ItemValue(Control, int) override { return -1; }
  int GetSelectedRow(Control) override { return -1; }
  void SetTabPage(int) override {}
  void SetTimerPeriod(Control, int) override {}
  void SetProgressPosition(int) override {}
  void SetStatusPart(int, const std::string&) override {}
  WindowState GetWindowState() override { return WindowState::Normal; }
  void SetWindowState(WindowState) override {}
  void SetWindowVisible(bool) override {}
  void ShowPopupMenu(PopupMenu) override {}
  void MessageBox(const std::string&, const std::string&) override {}
  void ShowBalloon(const std::string&, const std::string&) override {}
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
  std::string ChooseSaveFile(const std::string&, const std::string&, const std::string&,
                             const std::string&) override {
    return {};
  }
  void OpenWithDesktop(const std::string&) override {}

 private:
  // Guards both maps below.
  std::mutex mutex_;
  std::map<Control, std::string> texts_;
  std::map<Control, int> selected_;
};

}  // namespace moque::bench
