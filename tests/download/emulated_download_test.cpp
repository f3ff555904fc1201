// Album mode end to end: the real readers, the dispatcher and the engine against the local
// service emulator, which serves every picture address.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app/downloads.h"
#include "download/download_engine.h"
#include "support/emulated_reading.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

TEST(EmulatedDownload, CheckedYupooAlbumsGoToTheirFolders) {
  EmulatedReading run;
  AppState& state = *run.state;
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};
  run.ReadAlbums("alice", "yupoo");
  ASSERT_EQ(state.Albums.RowCount(), 3);
  state.Albums.SetChecked(0, true);
  state.Albums.SetChecked(1, true);
  run.emulator.SetPictureSize(30000);
  run.emulator.SetPictureDelayMs(100);

  run.FillDownloadForm(2);
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<bool> ends;
  std::vector<PictureOutcome> outcomes;
  downloads.PictureObserver = [&](const PictureOutcome& outcome) {
    std::lock_guard lock(mutex);
    outcomes.push_back(outcome);
  };
  downloads.RunEnded = [&](bool over) {
    SpeedTick(downloads);
    std::lock_guard lock(mutex);
    ends.push_back(over);
    ended.notify_all();
  };

  ASSERT_TRUE(StartDownload(downloads));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] { return ends.size() == 2; }));
  }
  EXPECT_TRUE(state.WaitWorkersIdle(30000));
  EXPECT_EQ(ends, (std::vector<bool>{false, true}));
  EXPECT_LE(run.emulator.MaxConcurrentPictures(), 2);

  const auto folder = run.folder.Path() / "alice";
  const auto first = folder / GbkToUtf8("旅行 2009");
  EXPECT_EQ(ReadWholeFile((first / "00001.jpg").string()), run.emulator.PictureBody("/alice/ab01.jpg"));
  EXPECT_EQ(ReadWholeFile((first / "00002.jpg").string()), run.emulator.PictureBody("/alice/ab02.jpg"));
  // The picture without an address fails and leaves nothing.
  EXPECT_FALSE(std::filesystem::exists(first / "00003"));
  const auto second = folder / GbkToUtf8("猫 &amp; 狗");
  EXPECT_EQ(ReadWholeFile((second / "00002.jpg").string()), run.emulator.PictureBody("/alice/cd02.jpg"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(second), {}), 2);

  // The second album's list is the one left; each album had its report.
  EXPECT_EQ(state.Photos.ColumnSnapshot(PhotoList::kStatusColumn), (std::vector<std::string>{"√", "√"}));
  const auto lines = run.port.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "下载完成：共2张成功..."), 2);
  std::lock_guard lock(mutex);
  ASSERT_EQ(outcomes.size(), 5u);
  int failed = 0;
  for (const PictureOutcome& outcome : outcomes) failed += outcome.status == PictureOutcome::Status::Failed;
  EXPECT_EQ(failed, 1);

  // The services' pictures keep the transfer's own Referer: their host, not a page.
  int pictures = 0;
  for (const emulator::SeenRequest& request : run.emulator.Requests()) {
    if (request.target.find(".jpg") == std::string::npos) continue;
    ++pictures;
    const auto referer = request.headers.find("Referer");
    ASSERT_NE(referer, request.headers.end()) << request.target;
    EXPECT_EQ(referer->second, "http://" + request.host) << request.target;
  }
  EXPECT_GE(pictures, 3);
}

}  // namespace
}  // namespace moque::test
