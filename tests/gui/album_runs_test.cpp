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

  // A stop is reported once the transfers it left have ended, and what they saved is in the
  // archive by then: "只下载新图片" afterwards fetches only the rest, under new numbers.
  void aStopThenNewOnlySavesNothingTwice() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 0);
    const int pictures = h.W().超级列表框1->model()->index(0, 2).data().toInt();
    QVERIFY(pictures > 3);
    Check(h.W().超级列表框1, 0);
    const QString folder = h.Folder(QStringLiteral("stopped"));
    h.W().编辑框_目录->setText(folder);
    h.W().编辑框_任务数->setText(QStringLiteral("2"));
    Emulator().SetPictureDelayMs(300);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(h.FilesUnder(folder) >= 1, 60000);
    QTest::mouseClick(h.W().按钮_停止, Qt::LeftButton);
    const bool idle = h.Idle();
    Emulator().SetPictureDelayMs(0);
    QVERIFY(idle);
    const int saved = h.FilesUnder(folder);
    QVERIFY(saved < pictures);
    std::vector<archive::AlbumRecord> albums = OpenArchive(h)->Albums();
    QCOMPARE(albums.size(), size_t{1});
    QCOMPARE(albums[0].pictures, int64_t{saved});
    // The report counts what was saved, the transfers that ended after the stop too.
    QVERIFY(h.LogLines().contains(QString::fromUtf8("下载完成：共%1张成功...").arg(saved)));

    h.W().复选框_只下载新图片->setChecked(true);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), pictures);
    for (const QString& name : FileNames(folder)) QVERIFY2(!name.contains("-0001"), qPrintable(name));
  }

  // 单张下载 records its picture in its album: a sync then saves the others, and that one
  // neither again nor as a second copy.
  void aSinglePictureThenASync() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 0);
    const int pictures = h.W().超级列表框1->model()->index(0, 2).data().toInt();
    QVERIFY(pictures > 2);
    const QString folder = h.Folder(QStringLiteral("single"));
    h.W().编辑框_目录->setText(folder);
    QTreeView* albumView = h.W().超级列表框1;
    const QRect albumCell = albumView->visualRect(albumView->model()->index(0, 1));
    QTest::mouseClick(albumView->viewport(), Qt::LeftButton, {}, albumCell.center());
    QTest::mouseDClick(albumView->viewport(), Qt::LeftButton, {}, albumCell.center());
    QVERIFY(h.Idle());
    QTreeView* photos = h.W().超级列表框2;
    QCOMPARE(photos->model()->rowCount(), pictures);
    const QRect cell = photos->visualRect(photos->model()->index(1, 1));
    QTest::mouseClick(photos->viewport(), Qt::LeftButton, {}, cell.center());
    h.W().单张下载->trigger();
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), 1);
    // Asked again, the picture that is there is not saved a second time.
    h.W().单张下载->trigger();
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), 1);
    const std::vector<archive::AlbumRecord> albums = OpenArchive(h)->Albums();
    QCOMPARE(albums.size(), size_t{1});
    QCOMPARE(albums[0].pictures, int64_t{1});

    QVERIFY(StartSync(h.D()));
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), pictures);
    for (const QString& name : FileNames(folder)) QVERIFY2(!name.contains("-0001"), qPrintable(name));
  }

  // In picture-list mode each picture is recorded in the album it came from: a sync then
  // knows every album and finds nothing new.
  void aPictureListDownloadThenASync() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 1);
    QTreeView* list = h.W().超级列表框1;
    const int first = list->model()->index(0, 2).data().toInt(), second = list->model()->index(1, 2).data().toInt();
    Check(list, 0);
    Check(list, 1);
    h.W().按钮_提取->click();
    QVERIFY(h.Idle());
    const QString folder = h.Folder(QStringLiteral("pictures"));
    h.W().编辑框_目录->setText(folder);
    h.W().组合框_下载->setCurrentIndex(1);
    emit h.W().组合框_下载->activated(1);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), first + second);
    std::vector<archive::AlbumRecord> albums = OpenArchive(h)->Albums();
    QCOMPARE(albums.size(), size_t{2});
    std::multiset<int64_t> counts;
    for (const archive::AlbumRecord& album : albums) counts.insert(album.pictures);
    QCOMPARE(counts, (std::multiset<int64_t>{first, second}));

    QVERIFY(StartSync(h.D()));
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), first + second);
    QCOMPARE(h.LogLines().filter(QString::fromUtf8("：0张新图片")).size(), 2);
  }

  // The report of an album run counts every album from the engine's outcomes; the bar
  // reads 100 only when every picture has ended.
  void theBalloonCountsEveryAlbumOfTheRun() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 1);
    QTreeView* list = h.W().超级列表框1;
    const int total = list->model()->index(0, 2).data().toInt() + list->model()->index(1, 2).data().toInt();
    Check(list, 0);
    Check(list, 1);
    const QString folder = h.Folder(QStringLiteral("two"));
    h.W().编辑框_目录->setText(folder);
    std::atomic<int> ended{0};
    h.D().PictureObserver = [&](const PictureOutcome&) { ++ended; };
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QVERIFY(h.Idle());
    h.D().PictureObserver = nullptr;
    QCOMPARE(h.FilesUnder(folder), total);
    QVERIFY(h.app->Tray().LastBalloonText().contains(QString::fromUtf8("共完成图片数量：%1张！").arg(total)));
    QVERIFY(h.LogLines().contains(QString::fromUtf8("本次下载：成功%1张，失败0张，跳过0张...").arg(total)));
    QCOMPARE(ended.load(), total);
  }
};

QTEST_MAIN(AlbumRunsTest)
#include "album_runs_test.moc"
