// The window's picture list scrolled as a user watching a download would scroll it: it holds
// ROWS pictures, most saved, and a timer moves it three rows every 16 ms for STEPS steps.
// Prints the window thread's processor time per step: the list's paint, its scroll bar, the
// flush to the display and the round trips to it. No download runs, so the figure holds
// still from run to run.
//
//   gui_scroll_bench [ROWS] [STEPS]   (default 3000 and 300; offscreen unless a display is set)
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/form_widgets.h"
#include "forms/main_window.h"
#include "gui/desktop_app.h"
#include "gui_bench_window.h"
#include "gui/list_table_model.h"
#include "state/app_state.h"

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 300;
  if (rows < 1 || steps < 1) {
    std::fputs("usage: gui_scroll_bench [ROWS] [STEPS]\n", stderr);
    return 2;
  }
  moque::bench::WindowRun run(argc, argv);
  QApplication& app = run.App();
  moque::DesktopApp& desktop = run.Show();
  moque::MainWindow& w = desktop.Window();
  moque::AppState& state = desktop.State();
  for (int row = 0; row < rows; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "p%05d", row + 1);
    moque::AddPhotoRow(state, std::string(number) + ".jpg", "p3000",
                       "http://127.0.0.1/p3000/" + std::string(number) + ".jpg");
    // The rows a scroll shows during a download are mostly done, some still going.
    state.Photos.SetState(row, row % 50 == 49 ? moque::RowState::Failed() : moque::RowState::Saved());
  }
  desktop.PhotoModel().Flush();
  w.选择夹->setCurrentIndex(1);
  QTreeView* pictures = w.超级列表框2;

  int done = 0;
  double start = 0;
  QTimer scroller;
  QObject::connect(&scroller, &QTimer::timeout, [&] {
    moque::bench::ScrollStep(*pictures);
    if (++done == steps) app.exit(0);
  });
  // The window's first paint is not part of the figure.
  QTimer::singleShot(300, [&] {
    start = moque::bench::ThreadCpuMs();
    scroller.start(moque::bench::kScrollPeriodMs);
  });
  app.exec();
  const double used = moque::bench::ThreadCpuMs() - start;
  std::printf("rows %d, scroll steps %d, window thread %.1f ms, %.3f ms a step\n", rows, done, used, used / done);
  std::fflush(stdout);
  std::_Exit(0);
}
