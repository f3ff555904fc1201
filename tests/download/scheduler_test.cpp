#include <algorithm>
#include <thread>

#include "engine_fixture.h"
#include "support/test_kinds.h"
#include "app/list_reading.h"

namespace moque::test {
namespace {

using Kind = PictureServer::Kind;

const char* const kBadTaskCount = "任务数必须是不小于1的整数，请修改“任务数”框...";

bool Called(MemoryWindow& port, const std::string& call) {
  const auto calls = port.Calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int CountLines(MemoryWindow& port, const std::string& line) {
  const auto lines = port.LogLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

using SchedulerTest = EngineTest;

TEST_F(SchedulerTest, TenRowsWithTaskCountFive) {
  // The answers wait until five requests are in flight: the five tasks run side by side.
  server.SetDefault({3000, {{Kind::Normal, 0, true}}});
  server.OpenGateAt(5);
  AddPictures(10);
  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  EXPECT_EQ(server.MaxInFlight(), 5);
  EXPECT_EQ(Statuses(), std::vector<std::string>(10, "√"));
  // The bar counts ended pictures. Workers that end at once may fold their steps into one
  // (none waits for another to show its own), so the steps only rise, by tenths, to 100.
  const std::vector<int> bar = port.ProgressHistory();
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back(), 100);
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()) && std::adjacent_find(bar.begin(), bar.end()) == bar.end());
  EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [](int step) { return step > 0 && step % 10 == 0; }));
  EXPECT_EQ(AlbumFiles().size(), 10u);
  EXPECT_EQ(ReadWholeFile(AlbumFile("00010.jpg")), server.BodyOf("/p/9.jpg"));
  EXPECT_EQ(CountLines(port, "开始下载..."), 1);
  EXPECT_TRUE(Called(port, std::string("Disable(") + ControlName(Control::按钮_获取) + ")"));
  EXPECT_TRUE(Called(port, std::string("Disable(") + ControlName(Control::按钮_下载) + ")"));
  EXPECT_TRUE(Called(port, std::string("Enable(") + ControlName(Control::按钮_停止) + ")"));
  EXPECT_TRUE(Called(port, "Timer(1000)"));
  EXPECT_TRUE(downloads.RunWatched.load());
  EXPECT_TRUE(WaitIdle());
  EXPECT_TRUE(engine.Idle());
  EXPECT_EQ(engine.ClaimedPaths().size(), 10u);
}

TEST_F(SchedulerTest, TaskCountOneGoesInRowOrder) {
  server.SetDefault({3000, {{Kind::Normal, 30}}});
  AddPictures(6);
  port.SetText(Control::编辑框_任务数, "1");
  ASSERT_TRUE(StartDownload(downloads));
  WaitForEnds(1);
  EXPECT_EQ(server.MaxInFlight(), 1);
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.push_back("/p/" + std::to_string(i) + ".jpg");
  EXPECT_EQ(server.Order(), expected);
}

TEST_F(SchedulerTest, StopDuringTheSlotWait) {
  server.SetDefault({3000, {{Kind::Normal, 0, true}}});  // held until released
  AddPictures(10);
  port.SetText(Control::编辑框_任务数, "2");
  std::vector<std::string> atEnd;
  auto recordEnd = downloads.RunEnded;
  downloads.RunEnded = [&](bool over) {
    atEnd = Statuses();
    recordEnd(over);
  };
  ASSERT_TRUE(StartDownload(downloads));
  ASSERT_TRUE(server.WaitForWaiting(2));
  StopClicked();
  // The run is not over while the two transfers go on: what they save is counted and
  // recorded before the run is reported.
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 1000);
  EXPECT_FALSE(downloads.RunOver.load());
  server.Release();
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  EXPECT_EQ(atEnd[0], "√");
  EXPECT_EQ(atEnd[1], "√");
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_EQ(CountLines(port, "下载完成：共2张成功..."), 1);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(server.TotalRequests(), 2);
  const auto statuses = Statuses();
  for (int row = 2; row < 10; ++row) EXPECT_EQ(statuses[row], "") << row;

  // A new start clears the flag and starts with empty lists; the saved names are taken now.
  state.Photos.Clear();
  AddPictures(2);
  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_EQ(downloads.StopRequested.load(), 0);
  WaitForEnds(2);
  EXPECT_EQ(Statuses(), std::vector<std::string>(2, "√"));
  EXPECT_TRUE(Exists(AlbumFile("00001-0001.jpg")));
  EXPECT_TRUE(Exists(AlbumFile("00002-0001.jpg")));
  EXPECT_EQ(engine.ClaimedPaths().size(), 2u);
}

// A stopped run holds the lists until the transfers it started have ended: no next run
// starts beside them, and their files are there when it does.
TEST_F(SchedulerTest, AStoppedRunHoldsTheListsUntilItsTransfersEnd) {
  server.SetDefault({3000, {{Kind::Normal, 0, true}}});  // held until released
  AddPictures(6);
  port.SetText(Control::编辑框_任务数, "2");
  ASSERT_TRUE(StartDownload(downloads));
  ASSERT_TRUE(server.WaitForWaiting(2));
  StopClicked();
  EXPECT_FALSE(StartDownload(downloads));
  EXPECT_EQ(port.LogLines().back(), "正在读取或下载中，请等当前任务结束后再试...");
  server.Release();
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Exists(AlbumFile("00001.jpg")));
  EXPECT_TRUE(Exists(AlbumFile("00002.jpg")));

  state.Photos.Clear();
  AddPictures(4, "Trip", "/q/");
  ASSERT_TRUE(StartDownload(downloads));
  WaitForEnds(2);
  EXPECT_EQ(Statuses(), std::vector<std::string>(4, "√"));
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(server.TotalRequests(), 6);
}

// A row shows "X" between two attempts; the queue is not over until its retry has ended.
TEST_F(SchedulerTest, TheRunIsNotOverWhileARowRetries) {
  server.SetRule("/p/1.jpg", {3000, {{Kind::NotFound}, {Kind::Normal, 0, true}}});
  AddPictures(2);
  std::vector<std::string> atEnd;
  auto recordEnd = downloads.RunEnded;
  downloads.RunEnded = [&](bool over) {
    atEnd = Statuses();
    recordEnd(over);
  };
  ASSERT_TRUE(StartDownload(downloads));
  // While the retry waits for its answer, every row shows "√" or "X".
  ASSERT_TRUE(server.WaitForWaiting(1));
  while (Status(0) != "√") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(AllRowsFinished(state));
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 1000);  // not reported yet
  server.Release();
  WaitForEnds(1);
  EXPECT_EQ(atEnd, (std::vector<std::string>{"√", "√"}));
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_EQ(CountLines(port, "下载完成：共2张成功..."), 1);
}

// Album mode: test readers stand in for the services.
PictureServer* albumServer = nullptr;

void TestPhotoReader(const ReadContext&, const std::string&, const std::string&, const std::string& albumName,
                     ReadSink& sink) {
  const int count = albumName == "A" ? 2 : albumName == "C" ? 3 : 0;
  for (int i = 0; i < count; ++i)
    sink.AddPhoto("t", albumName, albumServer->Url("/" + albumName + "/" + std::to_string(i) + ".jpg"));
}

class NoPages : public PageFetcher {
 public:
  std::string RequestText(const std::string&) override { return {}; }
  std::string RequestBytes(const std::string&) override { return {}; }
  std::string Fetch(const std::string&) override { return {}; }
};

TEST_F(SchedulerTest, AlbumModeWithAnEmptyAlbum) {
  albumServer = &server;
  NoPages pages;
  state.Pages = &pages;
  const SourceList kinds = KindsWithPhotoReader("sohu", TestPhotoReader);
  state.Sources = &kinds;
  state.CurrentSourceKey.Set("sohu");
  AddAlbumRow(state, "A", "2", "a");
  AddAlbumRow(state, "B", "0", "b");
  AddAlbumRow(state, "C", "3", "c");
  AddAlbumRow(state, "D", "9", "d");
  for (int row = 0; row < 3; ++row) state.Albums.SetChecked(row, true);
  port.SetSelectedIndex(Control::组合框_下载, 0);
  std::vector<int> rowsAtEnd;
  auto recordEnd = downloads.RunEnded;
  downloads.RunEnded = [&](bool over) {
    rowsAtEnd.push_back(state.Photos.RowCount());
    SpeedTick(downloads);  // as a front end does: the report comes at once
    recordEnd(over);
  };

  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_EQ(WaitForEnds(3), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(rowsAtEnd, (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(AlbumFiles("A"), (std::vector<std::string>{"00001.jpg", "00002.jpg"}));
  EXPECT_EQ(AlbumFiles("C"), (std::vector<std::string>{"00001.jpg", "00002.jpg", "00003.jpg"}));
  EXPECT_EQ(ReadWholeFile(AlbumFile("00003.jpg", "C")), server.BodyOf("/C/2.jpg"));
  EXPECT_FALSE(Exists((temp.Path() / "abc" / "D").string()));
  EXPECT_EQ(CountLines(port, "开始下载..."), 3);
  EXPECT_EQ(CountLines(port, "读取完成：共有0张图片..."), 1);
  EXPECT_EQ(CountLines(port, "读取完成：共有3张图片..."), 1);
  // Every album has its own report.
  EXPECT_EQ(CountLines(port, "下载完成：共2张成功..."), 1);
  EXPECT_EQ(CountLines(port, "下载完成：共0张成功..."), 1);
  EXPECT_EQ(CountLines(port, "下载完成：共3张成功..."), 1);
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_EQ(Statuses(), std::vector<std::string>(3, "√"));
}

TEST_F(SchedulerTest, StartDownloadRefusals) {
  struct Case {
    const char* folder;
    int mode;
    bool rows;
    bool checked;
    const char* tasks;
    const char* line;  // nullptr: the run starts
  } cases[] = {
      {"", 1, true, true, "5", "请选择保存位置..."},
      {"/x", 1, false, true, "5", "未发现有已提取图片列表..."},
      {"/x", 0, true, false, "5", "未发现有打勾的选项..."},
      {"/x", -1, true, false, "5", "未发现有打勾的选项..."},  // no selection counts as mode 0
      {"/x", 1, true, true, "0", kBadTaskCount},
      {"/x", 1, true, true, "-1", kBadTaskCount},
      {"/x", 1, true, true, "abc", kBadTaskCount},
      {"/x", 1, true, true, "1.5", kBadTaskCount},
      {"/x", 1, true, true, "", kBadTaskCount},
      {"/x", 1, true, true, "99999999999", kBadTaskCount},
  };
  for (const Case& c : cases) {
    state.Photos.Clear();
    state.Albums.Clear();
    if (c.rows) AddPhotoRow(state, "t", "Trip", server.Url("/p/0.jpg"));
    AddAlbumRow(state, "A", "1", "a");
    state.Albums.SetChecked(0, c.checked);
    port.SetText(Control::编辑框_目录, c.folder);
    port.SetSelectedIndex(Control::组合框_下载, c.mode);
    port.SetText(Control::编辑框_任务数, c.tasks);
    EXPECT_FALSE(StartDownload(downloads)) << c.line;
    EXPECT_EQ(port.LogLines().back(), c.line);
    EXPECT_EQ(state.RunningWorkers(), 0);
  }
  EXPECT_EQ(server.TotalRequests(), 0);

  // The lists held by a reading.
  port.SetText(Control::编辑框_任务数, " 3 ");
  port.SetSelectedIndex(Control::组合框_下载, 1);
  {
    ListsClaim reading(state);
    EXPECT_FALSE(StartDownload(downloads));
    EXPECT_EQ(port.LogLines().back(), "正在读取或下载中，请等当前任务结束后再试...");
  }
  port.SetText(Control::编辑框_目录, temp.Path().string());
  EXPECT_TRUE(StartDownload(downloads));
  WaitForEnds(1);
}

TEST_F(SchedulerTest, ATaskCountChangedToNothingStopsTheQueue) {
  AddPictures(3);
  port.SetText(Control::编辑框_任务数, "x");
  RunDownloadQueue(downloads);
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  EXPECT_EQ(port.LogLines().back(), kBadTaskCount);
  EXPECT_EQ(downloads.StopRequested.load(), 1);
  EXPECT_EQ(server.TotalRequests(), 0);
  SpeedTick(downloads);  // the stop is reported at the next tick
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_TRUE(port.IsEnabled(Control::按钮_下载));
}

// The prefix and suffix boxes are taken for each picture as it starts: a change during the
// run names the pictures that start after it, and no worker asks the window for them.
TEST_F(SchedulerTest, PrefixAndSuffixAreTakenForEachPicture) {
  AddPictures(3);
  port.SetText(Control::编辑框_任务数, "1");
  downloads.PictureObserver = [&](const PictureOutcome& outcome) {
    if (outcome.row != 0) return;
    port.SetText(Control::编辑框_前缀, "p_");
    port.SetText(Control::编辑框_后缀, "_s");
    downloads.NamePartsChanged();  // as the window does when a box changes
  };
  ASSERT_TRUE(StartDownload(downloads));
  WaitForEnds(1);
  EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"00001.jpg", "p_00002_s.jpg", "p_00003_s.jpg"}));
}

TEST_F(SchedulerTest, SingleDownload) {
  AddPictures(3);
  // No folder: nothing starts (the picture would land at the root of the file system).
  port.SetText(Control::编辑框_目录, "");
  port.SetSelectedRow(Control::超级列表框2, 1);
  SingleDownload(downloads);
  EXPECT_EQ(port.LogLines().back(), "请选择保存位置...");
  EXPECT_TRUE(engine.Idle());

  port.SetText(Control::编辑框_目录, temp.Path().string());
  port.SetSelectedRow(Control::超级列表框2, -1);
  SingleDownload(downloads);
  EXPECT_TRUE(engine.Idle());

  port.SetSelectedRow(Control::超级列表框2, 1);
  SingleDownload(downloads);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"", "√", ""}));
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00002.jpg"});
  EXPECT_EQ(port.TimerPeriod(), 0);
}

}  // namespace
}  // namespace moque::test
