// What the core tells moque-cli (state/window_port.h): log lines and messages on standard
// error; what a window would show on its controls has nothing to show here. Callable from
// any thread.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "console.h"
#include "state/window_port.h"

namespace moque::cli {

class ConsoleFront : public WindowPort {
 public:
  explicit ConsoleFront(Console& console) : console_(console) {}

  void ShowLogLine(const std::string& line) override;
  void ClearLog() override {}
  void ShowAlbumListReading(bool) override {}
  void ShowPictureListReading(bool) override {}
  void ShowExtraction(bool) override {}
  void ShowDownload(DownloadShown) override {}
  void WatchRun(bool) override {}
  // The remembered owners are the settings file's; only which one is current matters here.
  void ShowUserEntries(const std::vector<UserEntryShown>& entries, int selected) override;
  void SelectUserEntry(int index) override;
  int SelectedUserEntry() override;
  void ShowKinds(const std::vector<std::string>&) override {}
  void SetTabPage(int) override {}
  void ShowProgress(int) override {}
  void SetStatusPart(int, const std::string&) override {}
  WindowState GetWindowState() override { return WindowState::Normal; }
  void SetWindowState(WindowState) override {}
  void SetWindowVisible(bool) override {}
  void ShowPopupMenu(PopupMenu) override {}
  void MessageBox(const std::string& text, const std::string& title) override;
  void ShowBalloon(const std::string&, const std::string&) override {}
  // No one to ask: a dialog is cancelled.
  std::string ChooseFolder(const std::string&, const std::string&) override { return ""; }
  std::string ChooseSaveFile(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return "";
  }
  void OpenWithDesktop(const std::string&) override {}

 private:
  Console& console_;
  std::mutex mutex_;
  int userEntries_ = 0;
  int selectedUser_ = -1;
};

}  // namespace moque::cli
