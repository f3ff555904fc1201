/*
 * Drives the window through a run set by environment variables, saves a picture of it and ends the
 * process. The steps are closures chained from the last to the first: fetch leads to extract,
 * extract to download, and download to save. Each step clicks the real button and waits for idle;
 * extract and download are passed over unless the step list names them, while fetch is always
 * done.
 */
#include "gui/screenshot_mode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "state/app_state.h"
#include "forms/main_window.h"
#include "gui/desktop_app.h"
#include "gui/list_table_model.h"

namespace moque {

namespace {

QString Env(const char* name, const QString& fallback = {}) {
  const QByteArray value = qgetenv(name);
  return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

// Calls next once the window is idle: no worker runs and no run is being watched.
void WhenIdle(DesktopApp& app, std::function<void()> next) {
  // The first look comes 200 ms after the call, so a worker or the watch timer must be running by
  // then for the wait to hold.
  auto* poll = new QTimer(&app.Window());
  QObject::connect(poll, &QTimer::timeout, poll, [&app, poll, next = std::move(next)] {
    if (app.State().RunningWorkers() > 0 || app.Window().时钟_全局速度->isActive()) return;
    poll->stop();
    // Deleted later, not now: the running lambda and the next step it holds belong to this timer's
    // connection.
    poll->deleteLater();
    // Changes may still be queued for the paced flush; applying them now gives the next step and
    // the picture the full lists.
    app.AlbumModel().Flush();
    app.PhotoModel().Flush();
    next();
  });
  poll->start(200);
}

}  // namespace

bool ScheduleScreenshot(DesktopApp& app) {
  const QString file = Env("MOQUE_SCREENSHOT");
  if (file.isEmpty()) return false;
  // The default "fetch" only means that neither of the other steps is named.
  const QStringList steps = Env("MOQUE_SCREENSHOT_STEPS", QStringLiteral("fetch")).split(QLatin1Char(','));
  const int settleMs = Env("MOQUE_SCREENSHOT_MS", QStringLiteral("600")).toInt();
  MainWindow& w = app.Window();

  auto save = [&app, file, settleMs] {
    // The delay leaves the event loop time to paint the last changes before the window is grabbed.
    QTimer::singleShot(settleMs, &app.Window(), [&app, file] {
      const bool saved = app.Window().grab().save(file, "PNG");
      std::fprintf(stderr, "moque: %s %s\n", saved ? "saved" : "could not save", qPrintable(file));
      std::fflush(stderr);
      // The exit code tells a calling script whether the picture was written.
      std::_Exit(saved ? 0 : 1);
    });
  };
  auto download = [&app, &w, steps, save] {
    if (!steps.contains(QStringLiteral("download"))) return save();
    w.编辑框_目录->setText(Env("MOQUE_SCREENSHOT_FOLDER", QStringLiteral("/tmp/moque-screenshot")));
    w.组合框_下载->setCurrentIndex(1);
    w.按钮_下载->click();
    WhenIdle(app, save);
  };
  auto extract = [&app, &w, steps, download] {
    if (!steps.contains(QStringLiteral("extract"))) return download();
    // The boxes of at most the first two rows are ticked through the model, which writes the core
    // list as a user's click would.
    QAbstractItemModel* albums = w.超级列表框1->model();
    for (int row = 0; row < std::min(2, albums->rowCount()); ++row)
      albums->setData(albums->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    w.按钮_提取->click();
    WhenIdle(app, download);
  };
  QTimer::singleShot(400, &w, [&app, &w, extract] {
    w.组合框_用户名->setEditText(Env("MOQUE_SCREENSHOT_USER", QStringLiteral("demo")));
    // A value that is not a number becomes 0 and so picks the first entry.
    w.组合框_相册类型->setCurrentIndex(Env("MOQUE_SCREENSHOT_KIND", QStringLiteral("2")).toInt());
    w.按钮_获取->click();
    WhenIdle(app, extract);
  });
  return true;
}

}  // namespace moque
