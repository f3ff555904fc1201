// Shared set-up of the desktop program's tests: the demo services on a loopback port, a
// fresh settings file per test, dialogs that answer as the test says, and an exit that is
// only counted.
#pragma once
#include <QAbstractItemModel>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "state/app_state.h"
#include "app/downloads.h"
#include "app/settings.h"
#include "forms/main_window.h"
#include "gui/desktop_app.h"
#include "gui/list_table_model.h"
#include "gui/qt_window_port.h"
#include "service_emulator.h"
#include "shell/dialogs.h"
#include "shell/tray_icon.h"
#include "text/text_ops.h"

namespace moque::guitest {

class FakeDialogs : public Dialogs {
 public:
  QString ChooseFolder(QWidget*, const QString& title, const QString& initialFolder) override {
    calls << QStringLiteral("folder|%1|%2").arg(title, initialFolder);
    return folderAnswer;
  }
  QString ChooseSaveFile(QWidget*, const QString& title, const QString& filter, const QString& suffix,
                         const QString& initialFolder) override {
    calls << QStringLiteral("save|%1|%2|%3|%4").arg(title, filter, suffix, initialFolder);
    return saveAnswer;
  }
  void MessageBox(QWidget*, const QString& text, const QString& title) override {
    calls << QStringLiteral("message|%1|%2").arg(title, text);
  }
  void Open(const QString& target) override { calls << QStringLiteral("open|") + target; }

  QStringList calls;
  QString folderAnswer;
  QString saveAnswer;
};

// The demo data set, served once per test program.
inline emulator::ServiceEmulator& Emulator() {
  static emulator::ServiceEmulator* emulator = [] {
    auto* e = new emulator::ServiceEmulator(emulator::DataSet::Demo);
    if (!e->Start()) qFatal("the service emulator cannot listen");
    return e;
  }();
  return *emulator;
}

inline QString Utf8(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
inline std::string Gbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }

class Harness {
 public:
  Harness() { qputenv("MOQUE_CONFIG", ConfigPath().toLocal8Bit()); }
  ~Harness() { app.reset(); }

  // Loads and shows the main window (again, after Stop: a next start).
  void Start() {
    DesktopOptions options;
    options.services = Emulator().Services();
    options.exit = [this] { ++exits; };
    options.dialogs = &dialogs;
    options.trayAvailable = [this] { return trayAvailable; };
    options.demo = demo;
    qputenv("MOQUE_CONFIG", ConfigPath().toLocal8Bit());
    app = std::make_unique<DesktopApp>(options);
    app->Show();
  }
  void Stop() { app.reset(); }

  MainWindow& W() { return app->Window(); }
  AppState& S() { return app->State(); }
  WindowDownloads& D() { return app->Downloads(); }
  QString ConfigPath() const { return home.filePath(QStringLiteral("config.ini")); }
  QString Folder(const QString& name) const { return home.filePath(name); }
  std::string Setting(const char* key) { return ReadProfileString(ConfigPath().toStdString(), "pelk", key, "<none>"); }

  // Pumps events until the readings and runs are over and the views know every row.
  bool Idle(int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (S().RunningWorkers() > 0 || !D().Engine.Idle() || W().时钟_全局速度->isActive()) {
      if (clock.elapsed() > timeoutMs) return false;
      QTest::qWait(10);
    }
    app->AlbumModel().Flush();
    app->PhotoModel().Flush();
    return true;
  }

  // Lines of the information box without their clock.
  QStringList LogLines() {
    const QString text = W().编辑框_信息输出->toPlainText();
    QStringList lines;
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines << (line.startsWith('[') ? line.mid(11) : line);
    return lines;
  }

  QString Cell(QTreeView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
  }

  // Types a user and a source kind as the user would, and reads the album list.
  void Fetch(const QString& user, int kind) {
    W().组合框_用户名->setEditText(user);
    W().组合框_相册类型->setCurrentIndex(kind);
    QTest::mouseClick(W().按钮_获取, Qt::LeftButton);
  }

  int FilesUnder(const QString& folder) {
    int files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++files;
    }
    return files;
  }

  QTemporaryDir home;
  FakeDialogs dialogs;
  int exits = 0;
  bool trayAvailable = false;
  bool demo = false;  // started as `moque --demo`
  std::unique_ptr<DesktopApp> app;
};

}  // namespace moque::guitest
