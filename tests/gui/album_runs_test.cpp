// The window's album runs end to end against the demo services: what the archive holds
// afterwards and what a sync then does, the run's choices fixed at its start.
#include <QCheckBox>
#include <QLineEdit>

#include <atomic>
#include <set>

// moc reads no identifiers outside ASCII: it need not see the program's headers.
#ifndef Q_MOC_RUN
#include "archive/archive.h"
#include "forms/form_widgets.h"
#include "gui_harness.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

void Check(QTreeView* view, int row) {
  QAbstractItemModel* model = view->model();
  QVERIFY(model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole));
}

// The file names under a folder, with their folder below it.
std::multiset<QString> FileNames(const QString& folder) {
  std::multiset<QString> names;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) names.insert(QDir(folder).relativeFilePath(it.next()));
  return names;
}

}  // namespace

class AlbumRunsTest : public QObject {
  Q_OBJECT

  // Reads the demo user's yupoo albums; the number of rows.
  int ReadAlbums(Harness& h) {
    h.Fetch(QStringLiteral("demo"), 2);
    if (!h.Idle()) return -1;
    return h.W().超级列表框1->model()->rowCount();
  }

  std::unique_ptr<archive::Archive> OpenArchive(Harness& h) {
    std::string problem;
    return archive::Archive::Open(h.D().ArchivePath, &problem);
  }

 private slots:
  // The sync saves each album with the name parts it was downloaded with: a prefix typed
  // meanwhile is the next run's.
  void aPrefixTypedDuringASyncLeavesTheSyncsNamesAlone() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 0);
    const QString folder = h.Folder(QStringLiteral("synced"));
    archive::AlbumRecord album;
    album.kind = "yupoo";
    album.owner = "demo";
    album.address = h.S().Albums.Address(0);
    album.name = h.S().Albums.Cell(0, AlbumColumn::Name);
    album.saveFolder = folder.toStdString();
    album.userFolder = "demo";
    album.prefix = "rec_";
    album.firstTime = album.lastTime = 1;
    QDir().mkpath(folder);
    QVERIFY(OpenArchive(h)->RecordAlbum(album) > 0);

    h.W().编辑框_任务数->setText(QStringLiteral("1"));
    std::atomic<bool> firstEnded{false}, typed{false};
    h.D().PictureObserver = [&](const PictureOutcome&) {
      if (firstEnded.exchange(true)) return;
      while (!typed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    QVERIFY(StartSync(h.D()));
    QTRY_VERIFY_WITH_TIMEOUT(firstEnded.load(), 30000);
    h.W().编辑框_前缀->setText(QStringLiteral("typed_"));
    typed.store(true);
    QVERIFY(h.Idle());
    h.D().PictureObserver = nullptr;

    const std::multiset<QString> names = FileNames(folder);
    QVERIFY(names.size() > 1);
    for (const QString& name : names) QVERIFY2(QFileInfo(name).fileName().startsWith("rec_"), qPrintable(name));
    // The box keeps what was typed, for the runs that follow.
    QCOMPARE(h.Setting("qz"), std::string("typed_"));
  }
};

QTEST_MAIN(AlbumRunsTest)
#include "album_runs_test.moc"
