// The window's hand-off followed to the end: rows take the states aria2 reports.
#include "app/aria2_follow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "download/picture_server.h"
#include "state/memory_window.h"
#include "support/aria2_daemon.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

namespace fs = std::filesystem;

// Seven rows go through two daemons twice with one Aria2Follow. The first pass ends with six saved
// rows and one failed; the second, with the new-only box checked, must skip those six and fail the
// seventh again.
TEST(Aria2FollowTest, RowsShowWhatTheDaemonsReportAndTheLogHasTheTally) {
  if (!test::Aria2Installed()) GTEST_SKIP() << "aria2c is not installed (tools/setup.sh)";
  test::TempFolder folder;
  test::PictureServer server;
  test::PictureServer::Rule missing;
  missing.steps = {test::PictureServer::Step{test::PictureServer::Kind::NotFound}};
  server.SetRule("/gone.jpg", missing);
  // One try per address, so the missing picture fails at once instead of being retried.
  test::Aria2Daemon first("", folder.Path().string(), {"--max-tries=1"});
  test::Aria2Daemon second("", folder.Path().string(), {"--max-tries=1"});
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());

  MemoryWindow port;
  AppState state(port, port);
  const fs::path config = folder.Path() / "config.ini";
  std::ofstream(config) << "[pelk]\r\naria2=" << first.Endpoint() << "\r\naria2_2=" << second.Endpoint() << "\r\n";
  state.ConfigPath.Set(Utf8ToGbk(config.string()));
  const fs::path target = folder.Path() / "pictures";
  port.SetText(Control::编辑框_目录, target.string());
  state.CurrentUser.Set("alice");
  port.FillFormItems();
  port.SetChoice(Control::组合框_图片名, 0);  // by number
  state.CurrentSourceKey.Set("yupoo");
  // Rows 0 to 2 land in album "one" and rows 3 to 5 in "two"; the missing picture added after them
  // is row 6.
  for (int i = 0; i < 6; ++i)
    AddPhotoRow(state, "p" + std::to_string(i), i < 3 ? "one" : "two", server.Url("/p" + std::to_string(i) + ".jpg"));
  AddPhotoRow(state, "gone", "two", server.Url("/gone.jpg"));

  Aria2Follow follow(state);
  // The archive lives in the test's own folder and serves both passes: the second can skip rows
  // because the first recorded them here.
  follow.ArchivePath = (folder.Path() / "archive.sqlite3").string();
  // Runs one hand-off to its end. Polling stops after 1200 waits of 50 ms, about a minute, so a
  // daemon that hangs makes the check fail rather than block the test.
  auto follows = [&] {
    if (!follow.Start()) return false;
    for (int i = 0; i < 1200 && !follow.Idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return follow.Idle();
  };
  ASSERT_TRUE(follows());
  // Each in its album's folder under the name a download gives it (here its number).
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(state.Photos.State(row), RowState::Saved()) << row;
    // Numbering runs on across albums: row 3, the first of "two", is 00004.jpg. The fixed "0000"
    // prefix gives five digits only while row + 1 is below 10.
    const fs::path file = target / "alice" / (row < 3 ? "one" : "two") / ("0000" + std::to_string(row + 1) + ".jpg");
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_EQ(state.Photos.State(6), RowState::Failed());
  std::vector<std::string> log = port.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("成功 6 张，失败 1 张"), std::string::npos) << GbkToUtf8(log.back());

  // 只下载新图片: what the archive holds is skipped, only the rest is handed over again.
  port.SetChecked(Control::复选框_只下载新图片, true);
  ASSERT_TRUE(follows());
  for (int row = 0; row < 6; ++row) EXPECT_EQ(state.Photos.State(row), RowState::Skipped()) << row;
  // A failed picture is not held by the archive, so it is tried again. Skipped rows count as
  // neither success nor failure, hence 0 and 1 in the tally.
  EXPECT_EQ(state.Photos.State(6), RowState::Failed());
  log = port.LogLines();
  EXPECT_NE(log.back().find("成功 0 张，失败 1 张"), std::string::npos) << GbkToUtf8(log.back());
}

// With no daemon to take the row, Start must return false and still leave the follower idle, since
// a caller waiting on Idle would otherwise never finish.
TEST(Aria2FollowTest, NoDaemonAnsweringSaysTheHandOffFailed) {
  MemoryWindow port;
  AppState state(port, port);
  test::TempFolder folder;
  const fs::path config = folder.Path() / "config.ini";
  std::ofstream(config) << "[pelk]\r\naria2=http://127.0.0.1:" << test::FreeLoopbackPort() << "/jsonrpc\r\n";
  state.ConfigPath.Set(Utf8ToGbk(config.string()));
  AddPhotoRow(state, "p", "a", "http://127.0.0.1:1/p.jpg");
  Aria2Follow follow(state);
  EXPECT_FALSE(follow.Start());
  EXPECT_TRUE(follow.Idle());
  bool told = false;
  // The message may come anywhere among the recorded window calls, so all of them are searched.
  for (const std::string& call : port.Calls()) told |= call.find("调用失败...") != std::string::npos;
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace moque
