// How late the window's event loop runs while the engine downloads: a 10 ms timer on the
// window thread measures its own lateness while five tasks fetch 1,000 small pictures from
// the local service emulator into a temporary folder, the picture list on screen.
//
//   gui_latency_bench [PICTURES] [TASKS] [BYTES] [DELAY_MS]   (offscreen unless a display is set)
//
// DELAY_MS holds every picture answer back that long, as a slower network would.
//
// Prints the lateness percentiles in ms; the target is p99 <= 50 ms.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "state/app_state.h"
#include "forms/form_widgets.h"
#include "forms/main_window.h"
#include "gui/desktop_app.h"
#include "gui_bench_window.h"
#include "service_emulator.h"
#include "state/list_models.h"

namespace {

// Of no values there is no percentile: NaN, which meets no target.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * values.size()));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int pictures = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int tasks = argc > 2 ? std::atoi(argv[2]) : 5;
  const int bytes = argc > 3 ? std::atoi(argv[3]) : 4096;
  const int delayMs = argc > 4 ? std::atoi(argv[4]) : 0;
  moque::bench::WindowRun window(argc, argv);
  QApplication& app = window.App();

  moque::emulator::ServiceEmulator emulator(moque::emulator::DataSet::Demo);
  if (!emulator.Start()) {
    std::fputs("the service emulator cannot listen\n", stderr);
    return 1;
  }
  emulator.SetPictureSize(static_cast<size_t>(bytes));
  emulator.SetPictureDelayMs(delayMs);

  moque::DesktopOptions options;
  options.services = emulator.Services();
  moque::DesktopApp& desktop = window.Show(options);
  moque::MainWindow& w = desktop.Window();
  moque::AppState& state = desktop.State();

  // The picture list as a reading would leave it.
  for (int i = 1; i <= pictures; ++i)
    moque::AddPhotoRow(state, "pic" + std::to_string(i), "bench",
                       "http://pictures.bench.emu/p/" + std::to_string(i) + ".jpg");
  w.选择夹->setCurrentIndex(1);
  w.编辑框_目录->setText(window.Path(QStringLiteral("pictures")));
  w.编辑框_任务数->setText(QString::number(tasks));
  w.组合框_下载->setCurrentIndex(1);

  constexpr int kPeriodMs = 10;
  std::vector<double> lateness;
  QElapsedTimer clock;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  qint64 last = -1;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) lateness.push_back(std::max(0.0, (now - last) / 1e6 - kPeriodMs));
    last = now;
  });

  QElapsedTimer run;
  bool started = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!started) {
      started = true;
      clock.start();
      probe.start(kPeriodMs);
      run.start();
      w.按钮_下载->click();
      return;
    }
    if (state.RunningWorkers() == 0 && !w.时钟_全局速度->isActive() && w.按钮_下载->isEnabled()) app.exit(0);  // quit() would ask the window to close first
    // A run that never starts or never ends is reported rather than waited for.
    if (run.elapsed() > 600000 || (run.elapsed() > 5000 && state.RunningWorkers() == 0 && !w.按钮_停止->isEnabled() &&
                                   !w.时钟_全局速度->isActive()))
      app.exit(0);  // quit() would ask the window to close first
  });
  watch.start(100);
  app.exec();
  const double seconds = run.elapsed() / 1000.0;
  probe.stop();

  int saved = 0;
  for (const moque::RowState& rowState : state.Photos.States())
    if (rowState.IsSaved()) ++saved;
  std::printf("pictures %d, tasks %d, %d bytes each, answers held %d ms: %d saved in %.2f s (%.0f pictures/s)\n", pictures, tasks, bytes,
              delayMs, saved, seconds, saved / std::max(seconds, 1e-3));
  if (lateness.empty())
    std::printf("event-loop lateness over 0 ticks of %d ms: no samples\n", kPeriodMs);
  else
    std::printf("event-loop lateness over %zu ticks of %d ms: p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                lateness.size(), kPeriodMs, Percentile(lateness, 50), Percentile(lateness, 90),
                Percentile(lateness, 99), Percentile(lateness, 100));
  if (saved < pictures) {
    std::printf("not every picture was saved; the window's log:\n%s\n",
                qPrintable(w.findChild<QWidget*>(QStringLiteral("编辑框_信息输出"))->property("plainText").toString()));
  }
  std::printf("target p99 <= 50 ms: %s\n", Percentile(lateness, 99) <= 50 ? "met" : "NOT met");
  std::fflush(stdout);
  std::_Exit(0);
}
