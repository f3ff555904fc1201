// The window's commands end to end against the demo services: album list, picture lists,
// downloads, stop, the single download, export, the log box and the desktop hand-offs.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>

// moc reads no identifiers outside ASCII: it need not see the program's headers.
#ifndef Q_MOC_RUN
#include "forms/form_widgets.h"
#include "gui_harness.h"
#endif

using namespace moque;
using namespace moque::guitest;

namespace {

// Column 2 of the album list is the number of pictures the album announces. The tests compare it
// with the rows the picture list gets after reading; text that is no number would give 0.
int CountColumn(QTreeView* view, int row) { return view->model()->index(row, 2).data().toInt(); }

// Reads column 3 of the picture list, one entry per row in row order, so a single comparison with
// a list of equal marks checks both the number of rows and each mark.
QStringList Statuses(QTreeView* view) {
  QStringList statuses;
  for (int row = 0; row < view->model()->rowCount(); ++row)
    statuses << view->model()->index(row, 3).data().toString();
  return statuses;
}

// Writes the check state through the model, under the same role a view uses for a user's tick, so
// no mouse position inside the check box is needed.
void Check(QTreeView* view, int row) {
  QAbstractItemModel* model = view->model();
  QVERIFY(model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole));
}

// Sends real mouse events to the middle of column 1, so the row must be laid out and inside the
// viewport. The plain click comes first because a Qt item view reports a double click just for the
// item that was pressed before it.
void DoubleClickRow(QTreeView* view, int row) {
  const QRect cell = view->visualRect(view->model()->index(row, 1));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

// Each test makes its own Harness and with it a new temporary folder, settings file and window.
// The service emulator is shared by the whole process, so a test that changes it has to put it
// back.
class FlowsTest : public QObject {
  Q_OBJECT

  // Reads the demo user's albums with the given kind; returns the number of rows.
  int ReadAlbums(Harness& h, int kind = 2) {
    h.Fetch(QStringLiteral("demo"), kind);
    // -1 marks a reading that did not end in time, apart from 0 for an empty list; both fail a
    // caller's "> 0". The rows are counted after Idle() because it also flushes the models.
    if (!h.Idle()) return -1;
    return h.W().超级列表框1->model()->rowCount();
  }

  // Reads albums, checks the first two and extracts their pictures; returns the picture rows.
  int ExtractTwo(Harness& h) {
    // Fewer than two albums, or the -1 of a failed reading, ends here, before rows 0 and 1 are
    // touched.
    if (ReadAlbums(h) < 2) return -1;
    Check(h.W().超级列表框1, 0);
    Check(h.W().超级列表框1, 1);
    h.W().按钮_提取->click();
    if (!h.Idle()) return -1;
    return h.W().超级列表框2->model()->rowCount();
  }

 private slots:
  void fetchFillsTheAlbumListAndTheStatusBar() {
    Harness h;
    h.Start();
    h.Fetch(QStringLiteral("demo"), 2);
    QVERIFY(h.Idle());
    QTreeView* albums = h.W().超级列表框1;
    const int rows = albums->model()->rowCount();
    QVERIFY(rows > 0);
    for (int row = 0; row < rows; ++row) {
      // The first column counts from 1: row 0 shows "1".
      QCOMPARE(h.Cell(albums, row, 0), QString::number(row + 1));
      QVERIFY(!h.Cell(albums, row, 1).isEmpty());
      QCOMPARE(albums->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }
    QCOMPARE(h.W().StatusPart(3)->text(), QString::number(rows));
    QVERIFY(!h.W().StatusPart(1)->text().isEmpty());
    // The state keeps its text in GBK, so it is converted before the comparison with the label.
    QCOMPARE(h.W().StatusPart(1)->text(), Utf8(h.S().OwnerName.Get()));
    QVERIFY(h.W().按钮_获取->isEnabled());
    QCOMPARE(h.W().选择夹->currentIndex(), 0);
    QCOMPARE(h.W().超级列表框2->model()->rowCount(), 0);
    const QStringList log = h.LogLines();
    QVERIFY(log.contains(QString::fromUtf8("正在打开yupoo相册...")));
    QCOMPARE(log.last(), QString::fromUtf8("读取完成：共有%1个目录...").arg(rows));
    // The user is remembered, with the kind, and shown in the box.
    QCOMPARE(h.Setting("user"), std::string("@demo|2"));
    QCOMPARE(h.W().组合框_用户名->count(), 1);
  }

  // Runs the test below seven times, with indexes 0 to 6 of the source kind box, each time with a
  // window of its own.
  void everyKindReadsTheDemoAlbums_data() {
    QTest::addColumn<int>("kind");
    for (int kind = 0; kind < 7; ++kind) QTest::addRow("kind %d", kind) << kind;
  }
  void everyKindReadsTheDemoAlbums() {
    QFETCH(int, kind);
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h, kind) > 0);
    DoubleClickRow(h.W().超级列表框1, 0);
    QVERIFY(h.Idle());
    QVERIFY(h.W().超级列表框2->model()->rowCount() > 0);
  }

  void doubleClickReadsThatAlbumsPictures() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 1);
    // Count and name come from the album's row before the double click. If the row says 5, the
    // picture list must have rows numbered 1 to 5, all with that album's name in column 2 and no
    // status yet.
    const int expected = CountColumn(h.W().超级列表框1, 1);
    const QString album = h.Cell(h.W().超级列表框1, 1, 1);
    DoubleClickRow(h.W().超级列表框1, 1);
    QVERIFY(h.Idle());
    QTreeView* photos = h.W().超级列表框2;
    QCOMPARE(h.W().选择夹->currentIndex(), 1);
    QCOMPARE(photos->model()->rowCount(), expected);
    for (int row = 0; row < expected; ++row) {
      QCOMPARE(h.Cell(photos, row, 0), QString::number(row + 1));
      QCOMPARE(h.Cell(photos, row, 2), album);
      QVERIFY(h.Cell(photos, row, 3).isEmpty());
    }
    QCOMPARE(h.LogLines().last(), QString::fromUtf8("读取完成：共有%1张图片...").arg(expected));
    QVERIFY(h.W().按钮_下载->isEnabled());
    QVERIFY(h.W().按钮_获取->isEnabled());
  }

  void extractReadsTheCheckedAlbumsAndSelectAllChecksEveryRow() {
    Harness h;
    h.Start();
    const int albums = ReadAlbums(h);
    QVERIFY(albums > 2);
    QTreeView* list = h.W().超级列表框1;
    // Row 1 is left out on purpose, to show that the extraction follows the ticks and not a range.
    // With 3 and 4 pictures in rows 0 and 2 the list gets 7 rows: the first names album 0, the
    // last, at index 6, names album 2.
    Check(list, 0);
    Check(list, 2);
    QVERIFY(h.S().Albums.Checked(0) && h.S().Albums.Checked(2) && !h.S().Albums.Checked(1));
    QTest::mouseClick(h.W().按钮_提取, Qt::LeftButton);
    // Checked before Idle() pumps events: the button has to be off as soon as the click returns,
    // and on again once the reading is over.
    QVERIFY(!h.W().按钮_提取->isEnabled());
    QVERIFY(h.Idle());
    QVERIFY(h.W().按钮_提取->isEnabled());
    QTreeView* photos = h.W().超级列表框2;
    QCOMPARE(photos->model()->rowCount(), CountColumn(list, 0) + CountColumn(list, 2));
    QCOMPARE(h.Cell(photos, 0, 2), h.Cell(list, 0, 1));
    QCOMPARE(h.Cell(photos, photos->model()->rowCount() - 1, 2), h.Cell(list, 2, 1));

    h.W().选择夹->setCurrentIndex(0);
    QTest::mouseClick(h.W().复选框_全选, Qt::LeftButton);
    // Flushing brings the model up to date with the state before the check marks are read from it.
    h.app->AlbumModel().Flush();
    for (int row = 0; row < albums; ++row)
      QCOMPARE(list->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTest::mouseClick(h.W().复选框_全选, Qt::LeftButton);
    h.app->AlbumModel().Flush();
    for (int row = 0; row < albums; ++row)
      QCOMPARE(list->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A new album list arrives with every row cleared, and so is the box.
    QTest::mouseClick(h.W().复选框_全选, Qt::LeftButton);
    QVERIFY(h.W().复选框_全选->isChecked());
    // The same user and kind are read again, so the number of rows must be the same while the
    // ticks are gone.
    QCOMPARE(ReadAlbums(h), albums);
    QVERIFY(!h.W().复选框_全选->isChecked());
    QCOMPARE(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  }

  void startDownloadsThePicturesAndEndsIdle() {
    Harness h;
    h.Start();
    const int rows = ExtractTwo(h);
    QVERIFY(rows > 0);
    const QString folder = h.Folder(QStringLiteral("相册"));
    h.W().编辑框_目录->setText(folder);
    h.W().组合框_下载->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand. The index is expected in the settings under "xiazai" at the
    // end.
    emit h.W().组合框_下载->activated(1);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QVERIFY(h.Idle());

    QCOMPARE(Statuses(h.W().超级列表框2), QStringList(rows, QString::fromUtf8("√")));
    QCOMPARE(h.FilesUnder(folder), rows);
    QVERIFY(QDir(folder + QStringLiteral("/demo")).exists());
    QVERIFY(h.W().按钮_下载->isEnabled());
    QVERIFY(h.W().按钮_获取->isEnabled());
    QVERIFY(!h.W().按钮_停止->isEnabled());
    QVERIFY(!h.W().时钟_全局速度->isActive());
    QCOMPARE(h.W().进度条_2->value(), 0);
    QCOMPARE(h.W().标签_进度2->text(), QStringLiteral("0%"));
    QVERIFY(h.W().StatusPart(5)->text().isEmpty());
    const QStringList log = h.LogLines();
    // The totals are looked up anywhere in the log, because the line with the time taken comes
    // after them and is the last one.
    QVERIFY(log.contains(QString::fromUtf8("下载完成：共%1张成功...").arg(rows)));
    QVERIFY(log.last().startsWith(QString::fromUtf8("用时：0小时0分")));
    QVERIFY(log.last().endsWith(QString::fromUtf8("秒...")));
    QCOMPARE(h.app->Tray().LastBalloonTitle(), QString::fromUtf8("下载完成！"));
    QVERIFY(h.app->Tray().LastBalloonText().contains(QString::fromUtf8("共完成图片数量：%1张！").arg(rows)));
    QCOMPARE(h.Setting("xiazai"), std::string("1"));
  }

  void albumModeDownloadsTheCheckedAlbums() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 1);
    Check(h.W().超级列表框1, 1);
    // No pictures are extracted in this test: in mode 0 the run itself reads the checked album and
    // then downloads it, so the album's own count is the number of files to expect.
    const int expected = CountColumn(h.W().超级列表框1, 1);
    // A typed folder whose name GBK cannot hold is refused with its own reason: nothing lands
    // elsewhere.
    const QString foreign = h.Folder(QString::fromUtf8("사진"));
    h.W().编辑框_目录->setText(foreign);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QVERIFY(h.Idle());
    QCOMPARE(h.LogLines().last(),
             QString::fromUtf8("保存位置的名称中有本程序无法处理的文字（程序内部使用GBK编码），请在“文件夹”框另选一个位置..."));
    QVERIFY(!QDir(foreign).exists());
    QVERIFY(!QDir(h.Folder(QStringLiteral("??"))).exists());  // the name as GBK would give it
    const QString folder = h.Folder(QStringLiteral("albums"));
    h.W().编辑框_目录->setText(folder);
    QCOMPARE(h.W().组合框_下载->currentIndex(), 0);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    QVERIFY(h.Idle());
    QCOMPARE(h.FilesUnder(folder), expected);
    QVERIFY(!h.W().按钮_停止->isEnabled());
  }

  void stopEndsTheRunEarly() {
    Harness h;
    h.Start();
    const int rows = ExtractTwo(h);
    QVERIFY(rows > 3);
    // With one task and 400 ms per picture, the four or more pictures need at least 1.6 seconds,
    // which leaves time to press stop before the run is over.
    Emulator().SetPictureDelayMs(400);
    const QString folder = h.Folder(QStringLiteral("stopped"));
    h.W().编辑框_目录->setText(folder);
    h.W().编辑框_任务数->setText(QStringLiteral("1"));
    h.W().组合框_下载->setCurrentIndex(1);
    QTest::mouseClick(h.W().按钮_下载, Qt::LeftButton);
    // A click on a disabled button does nothing, so the test waits until the run has enabled it.
    QTRY_VERIFY_WITH_TIMEOUT(h.W().按钮_停止->isEnabled(), 60000);
    QTest::mouseClick(h.W().按钮_停止, Qt::LeftButton);
    QVERIFY(!h.W().按钮_停止->isEnabled());
    QVERIFY(h.LogLines().contains(QString::fromUtf8("正在停止下载...")));
    // The result is kept and checked after the delay is back at 0. QVERIFY leaves the function on
    // failure, and the tests that follow would otherwise get slow pictures from the shared
    // emulator.
    const bool idle = h.Idle();
    Emulator().SetPictureDelayMs(0);
    QVERIFY(idle);
    QVERIFY(h.W().按钮_下载->isEnabled());
    // A picture already under way may still be saved, so the test asks for fewer files than rows
    // and not for a fixed number.
    QVERIFY(h.FilesUnder(folder) < rows);
    QCOMPARE(h.D().StopRequested.load(), 1);
  }

  void photoListMenuDownloadsOnePicture() {
    Harness h;
    h.Start();
    QVERIFY(ExtractTwo(h) > 2);
    const QString folder = h.Folder(QStringLiteral("single"));
    h.W().编辑框_目录->setText(folder);
    QTreeView* photos = h.W().超级列表框2;

    // Nothing selected: nothing starts.
    h.W().单张下载->trigger();
    QCOMPARE(h.S().RunningWorkers(), 0);

    // The left click selects row 2, which the menu command works on. The menu signal is emitted by
    // hand because a simulated right click on a widget brings no context menu event of its own.
    const QRect cell = photos->visualRect(photos->model()->index(2, 1));
    QTest::mouseClick(photos->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseClick(photos->viewport(), Qt::RightButton, {}, cell.center());
    emit photos->customContextMenuRequested(cell.center());
    QTRY_VERIFY(h.W().右键->isVisible());
    h.W().右键->close();
    h.W().单张下载->trigger();
    QVERIFY(h.Idle());
    // Row 2 gets the mark while its neighbour stays empty, and a single file lies in the folder:
    // the command took the selected row and nothing else.
    QCOMPARE(h.Cell(photos, 2, 3), QString::fromUtf8("√"));
    QVERIFY(h.Cell(photos, 1, 3).isEmpty());
    QCOMPARE(h.FilesUnder(folder), 1);
    QVERIFY(!h.W().时钟_全局速度->isActive());
  }

  void exportWritesTheAddressesWhereTheDialogSays() {
    Harness h;
    h.Start();
    const int rows = ExtractTwo(h);
    QVERIFY(rows > 0);
    h.dialogs.saveAnswer.clear();  // cancelled: nothing written
    h.W().按钮_导出->click();
    // The recorded call ends with the folder the dialog opens in, which differs between machines,
    // so the comparison stops before it.
    QVERIFY2(h.dialogs.calls.last().startsWith(QString::fromUtf8("save|请输入保存文件名|文本文件(*.txt)|txt|")),
             qPrintable(h.dialogs.calls.last()));
    QVERIFY(!QFile::exists(h.Folder(QStringLiteral("links.txt"))));
    // A file name GBK cannot hold is refused with a message, and nothing is written.
    h.dialogs.saveAnswer = h.Folder(QString::fromUtf8("링크.txt"));
    h.W().按钮_导出->click();
    QVERIFY(h.Idle());
    QVERIFY2(h.dialogs.calls.last().startsWith(QStringLiteral("message|")), qPrintable(h.dialogs.calls.last()));
    QVERIFY(h.dialogs.calls.last().endsWith(h.dialogs.saveAnswer));
    QVERIFY(!QFile::exists(h.dialogs.saveAnswer));
    QVERIFY(!QFile::exists(h.Folder(QStringLiteral("??.txt"))));
    const QString target = h.Folder(QStringLiteral("links.txt"));
    h.dialogs.saveAnswer = target;
    h.W().按钮_导出->click();
    QVERIFY(h.Idle());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is opened without text mode, so line ends arrive unchanged. Each address ends with
    // CR LF, the last one too: 8 pictures give 8 pairs.
    QCOMPARE(bytes.count("\r\n"), rows);
    QVERIFY(bytes.startsWith(QByteArray::fromStdString(h.S().Photos.Address(0) + "\r\n")));
  }

  void logDoubleClickClearsTheBox() {
    Harness h;
    h.Start();
    QVERIFY(ReadAlbums(h) > 0);
    QVERIFY(h.LogLines().size() >= 2);
    QPlainTextEdit* log = h.W().编辑框_信息输出;
    // The events go to the viewport, since that is the widget which receives the mouse in a
    // scrolling text box.
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(log->toPlainText().isEmpty());
    h.Fetch(QString(), 2);  // an empty user name is refused with one log line
    QVERIFY(h.Idle());
    const QString text = log->toPlainText();
    QVERIFY(text.startsWith('['));
    // The clock in front of a message takes 11 characters, the bracket included, so the message
    // starts at index 11.
    QCOMPARE(text.mid(11), QString::fromUtf8("请输入相册地址..."));
    QCOMPARE(h.app->Port().GetText(Control::编辑框_信息输出).substr(0, 1), std::string("["));
  }

  void handOffsToTheDesktopAndMessageBoxes() {
    Harness h;
    h.Start();
    // The owner's page of a classic Yupoo user.
    h.W().组合框_用户名->setEditText(QStringLiteral("abc"));
    h.W().组合框_相册类型->setCurrentIndex(2);
    QTest::mouseClick(h.W().按钮_网页, Qt::LeftButton);
    QCOMPARE(h.dialogs.calls.last(),
             QStringLiteral("open|http://abc.%1/albums/").arg(QString::fromStdString(Emulator().Services().yupooUserHost)));
    // The number of calls is remembered because an empty user name must add none; the last call
    // alone could not show that.
    const int calls = h.dialogs.calls.size();
    h.W().组合框_用户名->setEditText(QString());
    QTest::mouseClick(h.W().按钮_网页, Qt::LeftButton);
    QCOMPARE(h.dialogs.calls.size(), calls);

    // A folder box holding a folder opens it; an empty one does nothing.
    QTest::mouseDClick(h.W().编辑框_目录, Qt::LeftButton);
    QCOMPARE(h.dialogs.calls.size(), calls);
    h.W().编辑框_目录->setText(h.home.path());
    QTest::mouseDClick(h.W().编辑框_目录, Qt::LeftButton);
    // The expected path is the canonical one, as the temporary folder may be reached through a
    // symbolic link.
    QCOMPARE(h.dialogs.calls.last(), QStringLiteral("open|") + QFileInfo(h.home.path()).canonicalFilePath());

    // A user name with "/" is refused with the message box.
    h.Fetch(QStringLiteral("a/b"), 3);
    QVERIFY(h.Idle());
    QVERIFY(h.dialogs.calls.last().startsWith(QString::fromUtf8("message|输入错误|请输入相册主人的用户名")));

    // A picture row double-clicked opens the picture's address.
    QVERIFY(ReadAlbums(h) > 0);
    DoubleClickRow(h.W().超级列表框1, 0);
    QVERIFY(h.Idle());
    // The double click on the album has filled the picture list and brought its tab to the front,
    // so row 0 can now be hit with the mouse.
    DoubleClickRow(h.W().超级列表框2, 0);
    QCOMPARE(h.dialogs.calls.last(), QStringLiteral("open|") + Utf8(h.S().Photos.Address(0)));
  }
};

// Creates the QApplication and runs the slots one after another in this one process, which is why
// they share the emulator.
QTEST_MAIN(FlowsTest)
#include "flows_test.moc"
