#include <gtest/gtest.h>

#include "state/app_state.h"
#include "app/downloads.h"
#include "state/memory_window.h"

namespace moque::test {
namespace {

class CompletionTest : public ::testing::Test {
 protected:
  MemoryWindow port;
  AppState state{port, port};
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};
};

// The run's report counts what the engine said of its pictures: the album's saved ones in
// its line, and the download's over all its albums in the summary and the balloon.
TEST_F(CompletionTest, FinishRunTexts) {
  downloads.RunSaved.store(2);
  downloads.Saved.store(9);
  downloads.Failed.store(1);
  downloads.Skipped.store(3);
  downloads.RunIsLast.store(true);
  port.SetStatusPart(5, "3.0kb/s");
  downloads.RunStartTime.store(UptimeMs() - 3725000u);
  FinishRun(downloads);
  const auto lines = port.LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "下载完成：共2张成功...");
  EXPECT_EQ(lines[1], "本次下载：成功9张，失败1张，跳过3张...");
  EXPECT_EQ(lines[2], "用时：1小时2分5秒...");
  const auto calls = port.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "Balloon(下载完成！|本次下载完毕！\r\n\r\n共完成图片数量：9张！\r\n\r\n总用时：1小时2分5秒...)"),
            calls.end());
  EXPECT_EQ(port.ProgressPosition(), 0);
  EXPECT_EQ(port.GetText(Control::标签_进度2), "0%");
  EXPECT_TRUE(port.IsEnabled(Control::按钮_获取));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_下载));
  EXPECT_FALSE(port.IsEnabled(Control::按钮_停止));
  EXPECT_EQ(port.StatusPart(5), "");

  // An album that is not the download's last says its own line only.
  downloads.RunIsLast.store(false);
  const size_t balloons = std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Balloon", 0) == 0; });
  FinishRun(downloads);
  const auto after = port.Calls();
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& c) { return c.rfind("Balloon", 0) == 0; }),
            static_cast<long>(balloons));
  EXPECT_EQ(port.LogLines()[3], "下载完成：共2张成功...");

  // 25 hours are not turned into days; the uptime may be shorter than the run (32-bit wrap).
  downloads.RunStartTime.store(UptimeMs() - 90061000u);
  FinishRun(downloads);
  EXPECT_EQ(port.LogLines().back(), "用时：25小时1分1秒...");
}

TEST(TransferSpeedTest, KilobytesASecondOfThisProgramsOwnTransfers) {
  TransferSpeed speed;
  EXPECT_EQ(speed.Text(1000, 0), "0.0");  // the first look takes the current count
  EXPECT_EQ(speed.Text(1000 + 52736, 1000), "51.5");
  EXPECT_EQ(speed.Text(1000 + 52736, 2000), "0.0");  // nothing came
  EXPECT_EQ(speed.Text(1000 + 52736 + 1075, 3000), "1.0");  // 1.0498 rounds to the nearest tenth
  EXPECT_EQ(speed.Text(1000 + 52736 + 1075 + 4096, 3500), "8.0");  // half a second
  EXPECT_EQ(speed.Text(0, 4000), "0.0");  // a count that went back shows nothing
}

// The tick shows the speed while a run is watched and reports its end once the run is over,
// whatever the rows show.
TEST_F(CompletionTest, TickShowsTheSpeedAndReportsTheEndOnce) {
  downloads.RunWatched.store(true);
  port.SetTimerPeriod(Control::时钟_全局速度, 1000);
  SpeedTick(downloads);
  EXPECT_EQ(port.StatusPart(5), "0.0kb/s");
  EXPECT_EQ(port.TimerPeriod(), 1000);
  EXPECT_TRUE(port.LogLines().empty());

  downloads.RunSaved.store(1);
  downloads.RunOver.store(true);
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_EQ(port.StatusPart(5), "");
  EXPECT_EQ(port.LogLines().front(), "下载完成：共1张成功...");
  const size_t lines = port.LogLines().size();
  SpeedTick(downloads);  // a late tick reports nothing more
  EXPECT_EQ(port.LogLines().size(), lines);
}

}  // namespace
}  // namespace moque::test
