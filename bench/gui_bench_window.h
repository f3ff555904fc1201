// What the window benchmarks share: a desktop program with dialogs that show nothing, the
// offscreen platform when no display is set, settings and archive in a folder of the run's
// own, and the processor time of the calling thread.
#pragma once
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <ctime>
#include <memory>
#include <optional>

#include "gui/desktop_app.h"
#include "shell/dialogs.h"

namespace moque::bench {

class QuietDialogs : public Dialogs {
 public:
  void MessageBox(QWidget*, const QString&, const QString&) override {}
  void Open(const QString&) override {}
};

// A run of the desktop program: offscreen unless a display is set, with the settings of this
// run only, its own application object and its window on screen.
class WindowRun {
 public:
  WindowRun(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MOQUE_CONFIG", home_.filePath(QStringLiteral("config.ini")).toLocal8Bit());
    app_.emplace(argc, argv);
  }
  QApplication& App() { return *app_; }
  // A path in the run's own folder.
  QString Path(const QString& name) const { return home_.filePath(name); }
  // The desktop program, shown; options.dialogs and options.exit are the run's.
  DesktopApp& Show(DesktopOptions options = {}) {
    options.dialogs = &dialogs_;
    options.exit = [] {};
    desktop_ = std::make_unique<DesktopApp>(options);
    desktop_->Show();
    return *desktop_;
  }

 private:
  QTemporaryDir home_;
  QuietDialogs dialogs_;
  std::optional<QApplication> app_;
  std::unique_ptr<DesktopApp> desktop_;  // goes before the application object
};

// The window benchmarks scroll as a user watching the list would: this often, three rows a step.
inline constexpr int kScrollPeriodMs = 16;

// One step of such a scroll, back to the top from the end; false when the list cannot scroll.
inline bool ScrollStep(QAbstractScrollArea& list) {
  QScrollBar* bar = list.verticalScrollBar();
  if (bar->maximum() <= 0) return false;
  bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 3 * bar->singleStep());
  return true;
}

// Processor time of the calling thread, in milliseconds.
inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace moque::bench
