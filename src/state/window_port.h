// The one way the core reaches the window, by meaning: what happened (a reading began, a
// download ended, a log line), never which widget shows it. The window's port
// (state/control_window.h) maps each to its controls. Texts cross the port as GBK.
// Contract: callable from any thread; a call has taken effect when it returns;
// the window thread never waits for a worker.
#pragma once
#include <string>
#include <vector>

namespace moque {

enum class PopupMenu { 托, 右键 };
enum class WindowState { Normal = 0, Minimised = 2 };

// Where a download stands, as the buttons show it.
enum class DownloadShown {
  Going,     // reading and fetching are held, the stop is offered
  Stopping,  // held, and the stop was asked already
  Over,      // a reading or a download may start again
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // A line for the information box ("\r\n" + line when it holds text, as one step: calls
  // from several threads never interleave), and the box emptied.
  virtual void ShowLogLine(const std::string& line) = 0;
  virtual void ClearLog() = 0;

  // The album list is being read (going), or its reading ended.
  virtual void ShowAlbumListReading(bool going) = 0;
  // The picture list is being filled (going), or it is ready to be downloaded; within a
  // download the download's own state stands instead.
  virtual void ShowPictureListReading(bool going) = 0;
  // The checked albums' pictures are being extracted (going), or that ended.
  virtual void ShowExtraction(bool going) = 0;
  virtual void ShowDownload(DownloadShown shown) = 0;
  // A run is watched for its end-of-run report: the speed is shown once a second meanwhile.
  virtual void WatchRun(bool watched) = 0;

  // The remembered owners (the user box's entries, each with its kind) and the one selected
  // (-1 none); the entry selected now.
  struct UserEntryShown {
    std::string name;
    int kind = 0;
  };
  virtual void ShowUserEntries(const std::vector<UserEntryShown>& entries, int selected) = 0;
  virtual void SelectUserEntry(int index) = 0;
  virtual int SelectedUserEntry() = 0;
  // The source kinds, in the order of their indexes.
  virtual void ShowKinds(const std::vector<std::string>& names) = 0;

  virtual void SetTabPage(int page) = 0;  // 0 the albums, 1 the pictures
  // The progress bar and its label ("n%") in one step. Readings and downloads tell it from
  // workers, often: a front end may show it a little later, in order, so that no worker
  // waits for the window.
  virtual void ShowProgress(int percent) = 0;
  virtual void SetStatusPart(int part, const std::string& text) = 0;  // the status bar

  virtual WindowState GetWindowState() = 0;
  virtual void SetWindowState(WindowState state) = 0;
  virtual void SetWindowVisible(bool visible) = 0;
  virtual void ShowPopupMenu(PopupMenu menu) = 0;

  virtual void MessageBox(const std::string& text, const std::string& title) = 0;
  virtual void ShowBalloon(const std::string& text, const std::string& title) = 0;
  // Dialogs: an empty result means the user cancelled.
  virtual std::string ChooseFolder(const std::string& title, const std::string& initialFolder) = 0;
  virtual std::string ChooseSaveFile(const std::string& title, const std::string& filter,
                                     const std::string& defaultSuffix, const std::string& initialFolder) = 0;
  // Hands an address or folder to the desktop (the caller has checked it).
  virtual void OpenWithDesktop(const std::string& target) = 0;
};

}  // namespace moque
