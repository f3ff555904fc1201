// The desktop program: the main window over the core, its start-up and every handler.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "state/service_config.h"

namespace moque {

struct AppState;
class Aria2Follow;
class WindowDownloads;
namespace download {
class DownloadEngine;
}
class Dialogs;
class ListTableModel;
class MainWindow;
class QtWindowPort;
class TrayIcon;

struct DesktopOptions {
  // Hosts and routing; the services file or the defaults when not given.
  std::optional<ServiceConfig> services;
  // How the program ends ("退出", the close request). Default: the icon leaves the tray and
  // the process ends at once with exit code 0, without waiting for workers.
  std::function<void()> exit;
  // The dialogs and desktop hand-off; Qt's own when not given. Not owned.
  Dialogs* dialogs = nullptr;
  // Whether a system tray is there (tests decide); Qt's answer when not given.
  std::function<bool()> trayAvailable;
  bool demo = false;  // the window says that the services are the local demo
};

class DesktopApp {
 public:
  // Loads the main window and runs its start-up; Show() then shows it.
  explicit DesktopApp(DesktopOptions options = {});
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  void Show();

  MainWindow& Window();
  AppState& State();
  WindowDownloads& Downloads();
  QtWindowPort& Port();
  TrayIcon& Tray();
  ListTableModel& AlbumModel();
  ListTableModel& PhotoModel();

  // Window commands.
  void OpenHelp();         // "帮助信息": modal
  void OpenAbout();        // "关于": modal
  void ShowMainWindow();   // "显示主程序"
  void MinimiseAndHide();  // "最小化"
  void MinimizeToTray();   // the window has been minimised
  void Exit();             // "退出" and the close request

  // Pumps the window's events until no worker runs; false on time-out.
  bool WaitWorkersIdle(int timeoutMs);

 private:
  void StartUp();
  void ShowDemoHint();
  void Wire();
  // Whether the folder box names a folder GBK cannot hold; the log says so when it does.
  bool FolderNameRefused();

  DesktopOptions options_;
  std::string servicesError_;
  std::unique_ptr<Dialogs> ownDialogs_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<QtWindowPort> port_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<download::DownloadEngine> engine_;
  std::unique_ptr<WindowDownloads> downloads_;
  std::unique_ptr<Aria2Follow> aria2_;
  std::unique_ptr<ListTableModel> albums_;
  std::unique_ptr<ListTableModel> photos_;
};

}  // namespace moque
