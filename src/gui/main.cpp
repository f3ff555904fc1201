// moque: the desktop program. `moque --demo` runs against the built-in demo services.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gui/desktop_app.h"
#include "gui/screenshot_mode.h"
#include "moque_version.h"
#include "service_emulator.h"

namespace {

constexpr const char* kNoDisplayHint =
    "moque needs a graphical display, and none was found (DISPLAY and WAYLAND_DISPLAY are not set,\n"
    "or the display cannot be reached).\n"
    "墨鹊相册批量下载器需要图形界面。没有显示器时请使用命令行版：\n"
    "  moque-cli --help                                  (all commands)\n"
    "  moque-cli albums --kind yupoo --user demo --demo  (try it on the built-in demo services)\n";

// An empty variable counts as not set. QT_QPA_PLATFORM is accepted too, because a Qt platform such
// as offscreen needs no display server.
bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// A display that is set but cannot be reached ends inside Qt; say what to do instead.
void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QString line = qFormatLogMessage(type, context, message);
  std::fprintf(stderr, "%s\n", qPrintable(line));
  // Only a fatal message about the platform plugin gets the hint; after other fatal messages this
  // handler returns and Qt ends the process itself.
  if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
    std::fputs(kNoDisplayHint, stderr);
    std::fflush(stderr);
    // Leaving here keeps Qt from aborting once the handler returns, and gives the same exit code 2
    // as the missing display in main.
    std::_Exit(2);
  }
}

void PrintUsage() {
  std::fputs(
      "Usage: moque [--demo]\n"
      "  --demo     serve the demo albums from a built-in local emulator; nothing leaves the machine\n"
      "  --help     this text\n"
      "  --version  the version and the licence\n"
      "Settings are kept in config.ini (MOQUE_CONFIG chooses another file); services.ini or\n"
      "MOQUE_SERVICES names the service hosts.\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool demo = false;
  // --help and --version are answered before the display check, so they work on a machine without
  // one. Arguments not known here are passed over.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--demo") == 0) {
      demo = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("moque " MOQUE_VERSION "\n" MOQUE_LICENCE_NOTICE);
      return 0;
    }
  }
  if (!HasDisplay()) {
    std::fputs(kNoDisplayHint, stderr);
    return 2;
  }
  // Installed before QApplication, whose constructor is where a platform plugin that fails to load
  // is reported.
  qInstallMessageHandler(MessageHandler);

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("moque"));
  app.setDesktopFileName(QStringLiteral("moque"));

  moque::DesktopOptions options;
  // Declared outside the if so that the emulator keeps serving while the event loop runs.
  std::unique_ptr<moque::emulator::ServiceEmulator> emulator;
  if (demo) {
    emulator = std::make_unique<moque::emulator::ServiceEmulator>(moque::emulator::DataSet::Demo);
    // The services must be listening before their hosts are handed to the window below.
    if (!emulator->Start()) {
      std::fputs("moque: the demo services could not listen on 127.0.0.1\n", stderr);
      return 1;
    }
    options.services = emulator->Services();
    options.demo = true;  // keeps its own settings file
  }

  moque::DesktopApp desktop(std::move(options));
  desktop.Show();
  // Called before the event loop starts, since its steps are run by timers; without
  // MOQUE_SCREENSHOT it schedules nothing.
  moque::ScheduleScreenshot(desktop);
  const int code = app.exec();
  // The program ends at once; workers are not waited for.
  std::fflush(nullptr);
  // No destructor runs, neither the window's nor the emulator's. _Exit need not write out stdio
  // buffers either, hence the flush before it.
  std::_Exit(code);
}
