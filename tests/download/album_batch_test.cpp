// A download of the checked albums as one batch: the stop button works from its start to its
// end, also while an album is read; a start refused while it runs changes nothing.
#include "app/commands.h"
#include "engine_fixture.h"
#include "support/test_kinds.h"
#include "app/list_reading.h"

namespace moque::test {
namespace {

class NoPages : public PageFetcher {
 public:
  std::string RequestText(const std::string&) override { return {}; }
  std::string RequestBytes(const std::string&) override { return {}; }
  std::string Fetch(const std::string&) override { return {}; }
};

// What the buttons showed while each album was read; the stop button is clicked during the
// reading of album stopAt.
struct Reading {
  std::string album;
  bool stopEnabled;
  bool startEnabled;
};
PictureServer* g_server = nullptr;
std::vector<Reading> g_readings;
std::string g_stopAt;


class AlbumBatchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_server = &server;
    g_readings.clear();
    kinds_ = KindsWithPhotoReader("sohu", [this](const ReadContext&, const std::string&, const std::string&,
                                                 const std::string& albumName, ReadSink& sink) {
      g_readings.push_back(
          {albumName, port.IsEnabled(Control::按钮_停止), port.IsEnabled(Control::按钮_下载)});
      if (albumName == g_stopAt) OnStopClicked(downloads);
      for (int i = 0; i < 2; ++i)
        sink.AddPhoto("t", albumName, g_server->Url("/" + albumName + "/" + std::to_string(i) + ".jpg"));
    });
    state.Sources = &kinds_;
    state.Pages = &pages_;
    state.CurrentSourceKey.Set("sohu");
    for (const char* album : {"A", "B", "C"}) AddAlbumRow(state, album, "2", album);
    for (int row = 0; row < 3; ++row) state.Albums.SetChecked(row, true);
    port.SetSelectedIndex(Control::组合框_下载, 0);
    auto recordEnd = downloads.RunEnded;
    downloads.RunEnded = [this, recordEnd](bool over) {
      SpeedTick(downloads);  // as the desktop does: the album's report comes at once
      recordEnd(over);
    };
  }

 private:
  NoPages pages_;
  SourceList kinds_;
};

TEST_F(AlbumBatchTest, TheStopButtonWorksFromTheStartToTheEndOfTheBatch) {
  g_stopAt = "B";
  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_停止));
  EXPECT_FALSE(port.IsEnabled(Control::按钮_下载));
  ASSERT_TRUE(WaitIdle());

  // A was read and saved; B was read during the stop and not saved; C was not read.
  ASSERT_EQ(g_readings.size(), 2u);
  for (const Reading& reading : g_readings) {
    EXPECT_TRUE(reading.stopEnabled) << reading.album;
    EXPECT_FALSE(reading.startEnabled) << reading.album;
  }
  EXPECT_EQ(AlbumFiles("A").size(), 2u);
  EXPECT_TRUE(AlbumFiles("B").empty());
  EXPECT_EQ(server.TotalRequests(), 2);
  // The end of the batch gives the buttons back.
  EXPECT_FALSE(downloads.DownloadGoing.load());
  EXPECT_FALSE(port.IsEnabled(Control::按钮_停止));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_下载));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_获取));
  EXPECT_FALSE(state.ListsHeld.load());
}

TEST_F(AlbumBatchTest, WithoutAStopEveryAlbumIsSavedAndTheButtonsComeBack) {
  g_stopAt = "";
  ASSERT_TRUE(StartDownload(downloads));
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(g_readings.size(), 3u);
  for (const Reading& reading : g_readings) EXPECT_TRUE(reading.stopEnabled) << reading.album;
  for (const char* album : {"A", "B", "C"}) EXPECT_EQ(AlbumFiles(album).size(), 2u) << album;
  EXPECT_FALSE(port.IsEnabled(Control::按钮_停止));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_下载));
}

TEST_F(AlbumBatchTest, ARefusedStartChangesNothing) {
  StopClicked();
  downloads.RunStartTime.store(1234);
  download::RunOptions running;
  running.saveFolder = "/running";
  downloads.LastRun.Set(running);
  {
    ListsClaim running(state);
    EXPECT_FALSE(StartDownload(downloads));
  }
  port.SetText(Control::编辑框_目录, "");
  EXPECT_FALSE(StartDownload(downloads));
  EXPECT_EQ(downloads.StopRequested.load(), 1);
  EXPECT_EQ(downloads.RunStartTime.load(), 1234u);
  EXPECT_EQ(downloads.LastRun.Get().saveFolder, "/running");
  EXPECT_EQ(state.RunningWorkers(), 0);
}

}  // namespace
}  // namespace moque::test
