// The desktop program downloading the pictures of a web page, as a user would: the page's
// address in the user box with the kind "网页", 获取, every album checked, the album mode,
// the folder and the task count set, 开始, the picture list on screen. With "scroll" a timer
// scrolls the picture list all through the run, as a user watching it would.
//
//   gui_download_bench ADDRESS FOLDER [TASKS] [scroll]   (offscreen unless a display is set)
//
// Prints "pictures N, saved S, scroll steps K, window thread T ms", T being the processor time
// the window thread used from 开始 to the end of the run; bench/compare_window_download.sh
// takes the download phase from the files' times, the same measure it takes for moque-cli.
// Exit status 0 when the run ended, 1 when it could not start or did not end.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "download/download_engine.h"
#include "forms/form_widgets.h"
#include "forms/main_window.h"
#include "gui/desktop_app.h"
#include "gui_bench_window.h"
#include "state/app_state.h"
#include "app/downloads.h"

namespace {

constexpr int kLimitMs = 600000;  // a run that never ends is reported, not waited for

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: gui_download_bench ADDRESS FOLDER [TASKS] [scroll]\n", stderr);
    return 2;
  }
  const QString address = QString::fromLocal8Bit(argv[1]);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  const QString tasks = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("5");
  const bool scroll = argc > 4 && std::strcmp(argv[4], "scroll") == 0;
  moque::bench::WindowRun run(argc, argv);
  QApplication& app = run.App();
  moque::DesktopApp& desktop = run.Show();
  moque::MainWindow& w = desktop.Window();
  moque::AppState& state = desktop.State();

  const int webKind = w.组合框_相册类型->findText(QString::fromUtf8("网页"));
  if (webKind < 0) {
    std::fputs("the kind 网页 is not in the list\n", stderr);
    return 1;
  }
  w.组合框_用户名->setEditText(address);
  w.组合框_相册类型->setCurrentIndex(webKind);
  w.编辑框_目录->setText(folder);
  w.编辑框_任务数->setText(tasks);
  w.组合框_下载->setCurrentIndex(0);  // the checked albums

  QTreeView* pictures = w.超级列表框2;
  int scrollSteps = 0;
  QTimer scroller;
  QObject::connect(&scroller, &QTimer::timeout, [&] {
    if (moque::bench::ScrollStep(*pictures)) ++scrollSteps;
  });

  enum class Step { Fetch, Fetching, Downloading } step = Step::Fetch;
  int status = 1;
  double windowCpuMs = 0;  // the window thread's processor time from 开始 on
  QElapsedTimer clock;
  clock.start();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const bool idle = state.RunningWorkers() == 0 && desktop.Downloads().Engine.Idle() &&
                      !w.时钟_全局速度->isActive() && w.按钮_下载->isEnabled();
    switch (step) {
      case Step::Fetch:
        step = Step::Fetching;
        w.按钮_获取->click();
        return;
      case Step::Fetching:
        if (!idle) break;
        if (state.Albums.RowCount() == 0) {
          std::fputs("the page gave no albums\n", stderr);
          app.exit(0);
          return;
        }
        w.复选框_全选->click();
        w.选择夹->setCurrentIndex(1);  // the picture list on screen
        if (scroll) scroller.start(moque::bench::kScrollPeriodMs);
        step = Step::Downloading;
        windowCpuMs = -moque::bench::ThreadCpuMs();
        w.按钮_下载->click();
        return;
      case Step::Downloading:
        if (idle && !desktop.Downloads().DownloadGoing.load()) {
          windowCpuMs += moque::bench::ThreadCpuMs();
          status = 0;
          app.exit(0);  // quit() would ask the window to close first
          return;
        }
        break;
    }
    if (clock.elapsed() > kLimitMs) app.exit(0);
  });
  watch.start(20);
  app.exec();
  scroller.stop();

  int saved = 0;
  const std::vector<moque::RowState> states = state.Photos.States();
  for (const moque::RowState& rowState : states)
    if (rowState.IsSaved()) ++saved;
  std::printf("pictures %zu, saved %d, scroll steps %d, window thread %.1f ms\n", states.size(), saved, scrollSteps,
              windowCpuMs);
  if (status != 0) std::fputs("the download did not end in time\n", stderr);
  std::fflush(stdout);
  std::_Exit(status);
}
