/*
 * Puts the running program together: it creates the window, tray icon, port, state, download
 * engine and list models, connects the form's signals to the handlers, and runs the start-up
 * steps. Later objects hold references to earlier ones, so the constructor's order matters and the
 * destructor undoes it in reverse. User actions arrive as signals in Wire and go on to functions
 * working on AppState or WindowDownloads, or to the methods here for showing, hiding and ending
 * the program.
 */
#include "gui/desktop_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

#include "state/app_state.h"
#include "app/commands.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/downloads.h"
#include "download/download_engine.h"
#include "app/aria2_follow.h"
#include "export/link_export.h"
#include "forms/about_window.h"
#include "forms/form_icons.h"
#include "forms/help_window.h"
#include "forms/main_window.h"
#include "gui/list_table_model.h"
#include "gui/qt_window_port.h"
#include "shell/dialogs.h"
#include "shell/locale_setup.h"
#include "shell/skin.h"
#include "shell/tooltips.h"
#include "app/archive_location.h"
#include "shell/tray_icon.h"
#include "app/list_reading.h"
#include "service_emulator.h"
#include "text/text_ops.h"

namespace moque {

namespace {

constexpr const char* kTrayTip = "墨鹊相册批量下载器 ";
// Held in UTF-8 and converted when logged, since LogLine takes GBK text.
constexpr const char* kFolderNameNotGbk =
    "保存位置的名称中有本程序无法处理的文字（程序内部使用GBK编码），请在“文件夹”框另选一个位置...";

// The widths go to columns 0, 1, 2 and so on. The view must already have its model, as the header
// has no sections to resize before that. Both lists' widths add up to 255 of the 279 pixels, which
// leaves 24 for the frame and the scroll bar.
void SetColumnWidths(QTreeView* view, std::initializer_list<int> widths) {
  int column = 0;
  for (int width : widths) view->header()->resizeSection(column++, width);
}


}  // namespace

DesktopApp::DesktopApp(DesktopOptions options) : options_(std::move(options)) {
  // Dialogs passed in the options stay the caller's and must outlive this object. Otherwise a set
  // is made here, and options_.dialogs points to it so that later code has one pointer to use.
  if (!options_.dialogs) {
    ownDialogs_ = std::make_unique<Dialogs>();
    options_.dialogs = ownDialogs_.get();
  }
  window_ = std::make_unique<MainWindow>();
  tray_ = std::make_unique<TrayIcon>();
  if (options_.trayAvailable) tray_->SetAvailabilityForTest(options_.trayAvailable);
  port_ = std::make_unique<QtWindowPort>(*window_, *tray_, *options_.dialogs);

  // A problem found while loading is put in servicesError_ and reported by StartUp, since there is
  // no state to log to yet.
  const ServiceConfig services =
      options_.services ? *options_.services : LoadServiceConfigFromEnvironment(&servicesError_);
  ApplyServiceConfig(services);
  state_ = std::make_unique<AppState>(*port_, *port_, services);
  engine_ = std::make_unique<download::DownloadEngine>();
  downloads_ = std::make_unique<WindowDownloads>(*state_, *engine_);
  aria2_ = std::make_unique<Aria2Follow>(*state_);

  // The models work on the state's own lists, so they must be destroyed before state_.
  albums_ = std::make_unique<ListTableModel>(
      state_->Albums, QStringList{QStringLiteral("ID"), QString::fromUtf8("相册名称"), QString::fromUtf8("数量")},
      true);
  photos_ = std::make_unique<ListTableModel>(
      state_->Photos,
      QStringList{QStringLiteral("ID"), QString::fromUtf8("图片标题"), QString::fromUtf8("所属相册"),
                  QString::fromUtf8("状态")},
      false);
  // setModel does not take ownership, which is why the destructor detaches the models before
  // deleting them.
  window_->超级列表框1->setModel(albums_.get());
  window_->超级列表框2->setModel(photos_.get());
  // A download changes rows far below what the list shows; only the rows on screen repaint.
  photos_->SetVisibleRows([view = window_->超级列表框2] {
    // The last row lies before the first, so the range is empty and a hidden list repaints
    // nothing.
    if (!view->isVisible()) return std::pair(0, -1);
    const QModelIndex top = view->indexAt(QPoint(0, 0));
    const QModelIndex bottom = view->indexAt(QPoint(0, view->viewport()->height() - 1));
    // No row at the bottom edge means the list ends above it. INT_MAX then counts everything from
    // the top row on as visible: five rows in a taller list give 0 to INT_MAX.
    return std::pair(top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : INT_MAX);
  });
  SetColumnWidths(window_->超级列表框1, {45, 170, 40});
  SetColumnWidths(window_->超级列表框2, {30, 110, 75, 40});

  // Connected before StartUp, so a text that start-up puts into a line edit already reaches its
  // textChanged handler.
  Wire();
  StartUp();
}

DesktopApp::~DesktopApp() {
  // Workers call the window; let them finish before the window and the state go.
  WaitWorkersIdle(30000);
  // The views let go of the models first, then the models go before the state whose lists they
  // use. The downloads go before the engine and the state they refer to. The window, tray icon and
  // port outlive this body and are destroyed with the members.
  window_->超级列表框1->setModel(nullptr);
  window_->超级列表框2->setModel(nullptr);
  photos_.reset();
  albums_.reset();
  aria2_.reset();
  downloads_.reset();
  engine_.reset();
  state_.reset();
}

// The main window's "created" handler.
void DesktopApp::StartUp() {
  AppState& state = *state_;
  UseCNumbers();
  LoadQtTranslations(QLocale::system());
  // The window exists by now, so a style sheet set here polishes its widgets again; ListTreeView's
  // event filter restores the opaque marks this clears.
  InstallSkin(*qApp);
  StartUpCore(state, options_.demo);
  downloads_->ArchivePath = DefaultArchivePath(options_.demo);
  // Both must use the same archive, so the path is copied rather than worked out a second time.
  aria2_->ArchivePath = downloads_->ArchivePath;
  AddToolTips(*window_);
  tray_->SetContextMenu(window_->托);
  tray_->SetUp(AppIcon(), QString::fromUtf8(kTrayTip), [this](int message) { TrayMouse(*state_, message); });
  window_->setWindowTitle(QString::fromUtf8(kMainTitle));
  // A services file that cannot be read leaves the built-in hosts; say so where it is seen.
  if (!servicesError_.empty()) {
    // The message is GBK: the log takes it as it is, stderr gets it as UTF-8.
    std::fprintf(stderr, "moque: %s\n", GbkToUtf8(servicesError_).c_str());
    LogLine(state, servicesError_);
  }
  if (options_.demo) ShowDemoHint();
}

void DesktopApp::ShowDemoHint() {
  const std::vector<std::string> users = emulator::DemoUserNames();
  std::string names;
  // The separator goes before each name but the first, so a, b and c become a、b、c.
  for (const std::string& user : users) names += (names.empty() ? "" : "、") + user;
  LogLine(*state_, Utf8ToGbk("演示模式：所有连接都由本机的演示服务回答。"));
  LogLine(*state_, Utf8ToGbk("可用的用户名：" + names + "（任一相册类型）。点放大镜获取相册，选好文件夹后点“开始”下载。"));
  // A name already in the box is kept; only an empty box gets the first demo user.
  if (window_->组合框_用户名->currentText().isEmpty() && !users.empty())
    window_->组合框_用户名->setEditText(QString::fromStdString(users.front()));
}

// The window is the context of the connections, so they end with it and their handlers run on its
// thread.
void DesktopApp::Wire() {
  AppState& s = *state_;
  MainWindow& w = *window_;
  QObject* ctx = &w;

  QObject::connect(&w, &MainWindow::closeRequested, ctx, [this] { Exit(); });
  QObject::connect(&w, &MainWindow::minimised, ctx, [this] { MinimizeToTray(); });
  WindowDownloads& d = *downloads_;
  QObject::connect(w.时钟_全局速度, &QTimer::timeout, ctx, [&d] { SpeedTick(d); });
  // The end of a queue run is reported at once rather than at the next tick. The port posts
  // the run's progress the same way, so it is shown before the end-of-run report.
  d.RunEnded = [this](bool) {
    // The queued call runs SpeedTick from the window's event loop, whichever thread calls
    // RunEnded.
    QMetaObject::invokeMethod(window_.get(), [this] { SpeedTick(*downloads_); }, Qt::QueuedConnection);
  };

  QObject::connect(w.显示主程序, &QAction::triggered, ctx, [this] { ShowMainWindow(); });
  QObject::connect(w.同步已下载的相册, &QAction::triggered, ctx, [this] { StartSync(*downloads_); });
  QObject::connect(w.最小化, &QAction::triggered, ctx, [this] { MinimiseAndHide(); });
  QObject::connect(w.退出, &QAction::triggered, ctx, [this] { Exit(); });
  QObject::connect(w.帮助信息, &QAction::triggered, ctx, [this] { OpenHelp(); });
  QObject::connect(w.关于, &QAction::triggered, ctx, [this] { OpenAbout(); });
  QObject::connect(w.单张下载, &QAction::triggered, ctx, [this, &s, &d] {
    // With no picture selected the folder is not checked, so no message about it appears, and
    // SingleDownload deals with the missing selection.
    if (s.Form.SelectedPictureRow() >= 0 && FolderNameRefused()) return;
    SingleDownload(d);
  });

  QObject::connect(w.按钮_获取, &QPushButton::clicked, ctx, [&s] { OnFetchClicked(s); });
  QObject::connect(w.按钮_删除, &QPushButton::clicked, ctx, [&s] { DeleteUserEntry(s); });
  QObject::connect(w.按钮_网页, &QPushButton::clicked, ctx, [&s] { OpenOwnerPage(s); });
  // activated is sent for a choice by the user, not for setCurrentIndex, so code can set the box
  // without running the handler.
  QObject::connect(w.组合框_用户名, &QComboBox::activated, ctx, [&s] { ApplyUserKind(s); });
  QObject::connect(w.超级列表框1, &QTreeView::doubleClicked, ctx, [&s] { OnAlbumListDoubleClicked(s); });
  // clicked is not sent by setChecked, so clearing the box after a model reset does not run the
  // select-all handler.
  QObject::connect(w.复选框_全选, &QCheckBox::clicked, ctx, [&s](bool checked) { OnSelectAllClicked(s, checked); });
  // A new album list starts with every row cleared: the box says so.
  QObject::connect(albums_.get(), &QAbstractItemModel::modelReset, ctx, [&w] { w.复选框_全选->setChecked(false); });
  QObject::connect(w.按钮_提取, &QPushButton::clicked, ctx, [&s] { OnExtractClicked(s); });
  QObject::connect(w.超级列表框2, &QTreeView::doubleClicked, ctx, [&s] { OnPhotoListDoubleClicked(s); });
  QObject::connect(w.超级列表框2, &QTreeView::customContextMenuRequested, ctx,
                   [&s] { OnPhotoListRightClicked(s); });
  QObject::connect(w.按钮_导出, &QPushButton::clicked, ctx, [&s] { ExportLinks(s); });
  QObject::connect(w.按钮_迅雷, &QPushButton::clicked, ctx, [this] { aria2_->Start(); });
  QObject::connect(w.按钮_浏览, &QPushButton::clicked, ctx, [&s] { ChooseSaveFolder(s); });
  QObject::connect(&w, &MainWindow::folderDoubleClicked, ctx, [&s] { OnFolderDoubleClicked(s); });
  QObject::connect(w.组合框_图片名, &QComboBox::activated, ctx, [&s] { OnNameModeSelected(s); });
  QObject::connect(w.组合框_重命名, &QComboBox::activated, ctx, [&s] { OnDuplicatePolicySelected(s); });
  QObject::connect(w.复选框_只下载新图片, &QCheckBox::clicked, ctx, [&s] { OnNewOnlyToggled(s); });
  QObject::connect(w.组合框_下载, &QComboBox::activated, ctx, [&s] { OnDownloadModeSelected(s); });
  QObject::connect(w.编辑框_任务数, &QLineEdit::textChanged, ctx, [&s] { OnTaskCountChanged(s); });
  // The engine takes the name parts from its copy, kept up to date here.
  QObject::connect(w.编辑框_前缀, &QLineEdit::textChanged, ctx, [&s, &d] {
    // The state must take the new prefix before the copy is refreshed, or the copy would miss this
    // edit.
    OnPrefixChanged(s);
    d.NamePartsChanged();
  });
  QObject::connect(w.编辑框_后缀, &QLineEdit::textChanged, ctx, [&s, &d] {
    OnSuffixChanged(s);
    d.NamePartsChanged();
  });
  QObject::connect(w.按钮_下载, &QPushButton::clicked, ctx, [this, &d] {
    if (!FolderNameRefused()) StartDownload(d);
  });
  QObject::connect(w.按钮_停止, &QPushButton::clicked, ctx, [&d] { OnStopClicked(d); });
  QObject::connect(&w, &MainWindow::logDoubleClicked, ctx, [&s] { OnLogDoubleClicked(s); });
}

// True means the caller must not start the download, and the reason has been logged. A folder name
// with an emoji, for example, is refused, as GBK has no code for it.
bool DesktopApp::FolderNameRefused() {
  // The port gives such a folder as no folder at all; the user is told why, not to choose one.
  if (FitsGbk(window_->编辑框_目录->text().toStdString())) return false;
  LogLine(*state_, Utf8ToGbk(kFolderNameNotGbk));
  return true;
}

// The constructor leaves the window hidden, so this has to be called once the object is ready.
void DesktopApp::Show() { window_->show(); }

MainWindow& DesktopApp::Window() { return *window_; }
AppState& DesktopApp::State() { return *state_; }
WindowDownloads& DesktopApp::Downloads() { return *downloads_; }
QtWindowPort& DesktopApp::Port() { return *port_; }
TrayIcon& DesktopApp::Tray() { return *tray_; }
ListTableModel& DesktopApp::AlbumModel() { return *albums_; }
ListTableModel& DesktopApp::PhotoModel() { return *photos_; }

// exec runs its own event loop until the help window is closed, so timers and running downloads
// are still served meanwhile.
void DesktopApp::OpenHelp() {
  HelpWindow help(window_.get());
  help.exec();
}

void DesktopApp::OpenAbout() {
  AboutWindow about(window_.get());
  about.exec();
}

void DesktopApp::ShowMainWindow() {
  window_->show();
  // Clears only the minimised flag and keeps the others. Showing alone would bring a window hidden
  // by MinimiseAndHide back still minimised.
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->raise();
  window_->activateWindow();
}

void DesktopApp::MinimiseAndHide() {
  // The state change makes the window emit minimised, so MinimizeToTray runs as well; its delayed
  // hide then finds the window already hidden and changes nothing.
  window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
  // A hidden window without a tray icon could never be brought back.
  if (tray_->Available()) window_->hide();
}

void DesktopApp::MinimizeToTray() {
  if (!tray_->Available()) return;
  // Hidden after the state change has been handled, not inside it.
  QTimer::singleShot(0, window_.get(), [this] {
    // Checked again because the window may have been restored before the timer fired.
    if (window_->isMinimized()) window_->hide();
  });
  tray_->ShowBalloon(QString::fromUtf8("注意"), QString::fromUtf8("程序正在后台运行，双击此处可还原"));
}

void DesktopApp::Exit() {
  // An exit function in the options replaces the whole ending, including the removal of the tray
  // icon.
  if (options_.exit) {
    options_.exit();
    return;
  }
  // _Exit runs no destructors and need not flush streams, so the icon is removed and the output
  // flushed by hand. The destructor's wait for workers does not happen on this path.
  tray_->Remove();
  std::fflush(nullptr);
  std::_Exit(0);
}

// Must run on the window's thread: events are processed while waiting, so workers' posted calls to
// the window still get through. Handlers can therefore run inside this call. Idleness is tested
// before the clock, so an idle program gives true even with a timeout of 0. The time is checked
// once per pass, so the wait can run somewhat over timeoutMs before it returns false.
bool DesktopApp::WaitWorkersIdle(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (state_->RunningWorkers() > 0 || !engine_->Idle()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace moque
