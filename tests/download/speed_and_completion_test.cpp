#include <gtest/gtest.h>

#include <filesystem>

#include "state/app_state.h"
#include "app/downloads.h"
#include "state/memory_window.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

class CompletionTest : public ::testing::Test {
 protected:
  void AddRows(const std::vector<RowState>& states) {
    for (const RowState& rowState : states) {
      const int row = state.Photos.AppendRow({"t", "a"}, "http://h/x.jpg");
      state.Photos.SetState(row, rowState);
      EXPECT_EQ(state.Photos.State(row), rowState);
    }
  }
  MemoryWindow port;
  AppState state{port, port};
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};
};

TEST_F(CompletionTest, RowChecks) {
  const RowState saved = RowState::Saved(), failed = RowState::Failed(), skipped = RowState::Skipped();
  const RowState waiting = RowState::Waiting(), notStarted;
  struct Case {
    std::vector<RowState> states;
    bool finished, settled;
    int saved;
  } cases[] = {
      {{}, true, false, 0},
      {{saved, failed, saved}, true, true, 2},
      {{saved, skipped, failed}, true, true, 1},
      {{saved, waiting}, false, true, 1},
      {{RowState::Percent(57), waiting}, false, false, 0},
      {{RowState::Percent(57), notStarted}, false, true, 0},
      {{RowState::Percent(100)}, false, false, 0},
      {{RowState::Percent(0)}, false, false, 0},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    state.Photos.Clear();
    AddRows(c.states);
    EXPECT_EQ(AllRowsFinished(state), c.finished) << "case " << k;
    EXPECT_EQ(AnyRowSettled(state), c.settled) << "case " << k;
    EXPECT_EQ(CountSavedRows(state), c.saved) << "case " << k;
  }
}

TEST_F(CompletionTest, FinishRunTexts) {
  AddRows({RowState::Saved(), RowState::Failed(), RowState::Saved()});
  port.SetStatusPart(5, "3.0kb/s");
  downloads.RunStartTime.store(UptimeMs() - 3725000u);
  FinishRun(downloads);
  const auto lines = port.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "下载完成：共2张成功...");
  EXPECT_EQ(lines[1], "用时：1小时2分5秒...");
  const auto calls = port.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "Balloon(下载完成！|本次下载完毕！\r\n\r\n共完成图片数量：2张！\r\n\r\n总用时：1小时2分5秒...)"),
            calls.end());
  EXPECT_EQ(port.ProgressPosition(), 0);
  EXPECT_EQ(port.GetText(Control::标签_进度2), "0%");
  EXPECT_TRUE(port.IsEnabled(Control::按钮_获取));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_下载));
  EXPECT_FALSE(port.IsEnabled(Control::按钮_停止));
  EXPECT_EQ(port.StatusPart(5), "");

  // 25 hours are not turned into days; the uptime may be shorter than the run (32-bit wrap).
  downloads.RunStartTime.store(UptimeMs() - 90061000u);
  FinishRun(downloads);
  EXPECT_EQ(port.LogLines().back(), "用时：25小时1分1秒...");
}

// An interface table of our own making.
class SpeedTest : public CompletionTest {
 protected:
  void SetUp() override { SetInterfaceTableRoot(temp.Path().string()); }
  void TearDown() override { SetInterfaceTableRoot(""); }

  // Interfaces as (name, index, received); listed in the file in the given order.
  void WriteTable(const std::vector<std::tuple<std::string, int, unsigned long long>>& interfaces) {
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
        "carrier compressed\n";
    for (const auto& [name, index, received] : interfaces) {
      text += "  " + name + ": " + std::to_string(received) + " 10 0 0 0 0 0 0 777 5 0 0 0 0 0 0\n";
      std::filesystem::create_directories(temp.Path() / "sys/class/net" / name);
      WriteWholeFile((temp.Path() / "sys/class/net" / name / "ifindex").string(), std::to_string(index) + "\n");
    }
    std::filesystem::create_directories(temp.Path() / "proc/net");
    WriteWholeFile((temp.Path() / "proc/net/dev").string(), text);
  }
  TempFolder temp;
};

TEST_F(SpeedTest, CountersInInterfaceIndexOrder) {
  WriteTable({{"eth0", 2, 5000}, {"wlan0", 3, 7000}, {"lo", 1, 100}});
  downloads.Speed.Read();
  ASSERT_EQ(downloads.Speed.Counters().size(), 3u);
  EXPECT_EQ(downloads.Speed.Counters()[0], (std::pair<uint32_t, uint32_t>{100, 777}));
  EXPECT_EQ(downloads.Speed.Counters()[1].first, 5000u);
  EXPECT_EQ(downloads.Speed.Counters()[2].first, 7000u);

  // 64-bit counters keep their low 32 bits.
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 0x100000005ull}});
  downloads.Speed.Read();
  EXPECT_EQ(downloads.Speed.Counters()[1].first, 5u);

  // An unreadable table keeps the previous counters.
  std::filesystem::remove(temp.Path() / "proc/net/dev");
  downloads.Speed.Read();
  EXPECT_EQ(downloads.Speed.Counters().size(), 2u);
}

TEST_F(SpeedTest, SpeedText) {
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000000}});
  EXPECT_EQ(downloads.Speed.Text(2), "0.0");  // the first tick takes the current value
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000000 + 52736}});
  EXPECT_EQ(downloads.Speed.Text(2), "51.5");
  EXPECT_EQ(downloads.Speed.Text(2), "0.0");  // the table did not change
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000000 + 52736 + 1075}});
  EXPECT_EQ(downloads.Speed.Text(2), "1.0");  // 1.0498 rounds to the nearest tenth

  // The 32-bit counter wraps: the difference is still what arrived.
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 0xFFFFF000ull}});
  downloads.Speed.Text(2);
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 0x100001000ull}});
  EXPECT_EQ(downloads.Speed.Text(2), "8.0");

  // Fewer than two interfaces.
  WriteTable({{"lo", 1, 100}});
  std::filesystem::remove_all(temp.Path() / "sys/class/net/eth0");
  EXPECT_EQ(downloads.Speed.Text(2), "0.0");
}

TEST_F(SpeedTest, TickShowsTheSpeedAndReportsTheEndOnce) {
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000}});
  downloads.RunWatched.store(true);
  port.SetTimerPeriod(Control::时钟_全局速度, 1000);
  AddRows({RowState::Saved(), RowState::Percent(57)});
  SpeedTick(downloads);
  EXPECT_EQ(port.StatusPart(5), "0.0kb/s");
  EXPECT_EQ(port.TimerPeriod(), 1000);
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000 + 52736}});
  SpeedTick(downloads);
  EXPECT_EQ(port.StatusPart(5), "51.5kb/s");
  EXPECT_TRUE(port.LogLines().empty());

  state.Photos.SetState(1, RowState::Skipped());
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_EQ(port.StatusPart(5), "");
  EXPECT_EQ(port.LogLines().front(), "下载完成：共1张成功...");
  const size_t lines = port.LogLines().size();
  SpeedTick(downloads);  // a late tick reports nothing more
  EXPECT_EQ(port.LogLines().size(), lines);
}

TEST_F(SpeedTest, TickAfterAStop) {
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000}});
  downloads.RunWatched.store(true);
  AddRows({RowState::Percent(57), RowState::Waiting()});
  downloads.StopRequested.store(1);
  SpeedTick(downloads);  // every row still in transfer
  EXPECT_TRUE(port.LogLines().empty());
  state.Photos.SetState(0, RowState::Failed());
  SpeedTick(downloads);
  EXPECT_EQ(port.LogLines().front(), "下载完成：共0张成功...");
}

TEST_F(SpeedTest, AnEmptyListIsReportedAtTheFirstTick) {
  WriteTable({{"lo", 1, 100}, {"eth0", 2, 1000}});
  downloads.RunWatched.store(true);
  SpeedTick(downloads);
  EXPECT_EQ(port.LogLines().front(), "下载完成：共0张成功...");
}

}  // namespace
}  // namespace moque::test
