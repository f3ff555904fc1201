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

TEST(Aria2FollowTest, RowsShowWhatTheDaemonsReportAndTheLogHasTheTally) {
  if (!test::Aria2Installed()) GTEST_SKIP() << "aria2c is not installed (tools/setup.sh)";
  test::TempFolder folder;
  test::PictureServer server;
  test::PictureServer::Rule missing;
  missing.steps = {test::PictureServer::Step{test::PictureServer::Kind::NotFound}};
  server.SetRule("/gone.jpg", missing);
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
  for (int i = 0; i < 6; ++i)
    AddPhotoRow(state, "p" + std::to_string(i), i < 3 ? "one" : "two", server.Url("/p" + std::to_string(i) + ".jpg"));
  AddPhotoRow(state, "gone", "two", server.Url("/gone.jpg"));

  Aria2Follow follow(state);
  ASSERT_TRUE(follow.Start());
  for (int i = 0; i < 1200 && !follow.Idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(follow.Idle());
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(state.Photos.State(row), RowState::Saved()) << row;
    EXPECT_TRUE(fs::is_regular_file(target / ("p" + std::to_string(row) + ".jpg"))) << row;
  }
  EXPECT_EQ(state.Photos.State(6), RowState::Failed());
  const std::vector<std::string> log = port.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("成功 6 张，失败 1 张"), std::string::npos) << GbkToUtf8(log.back());
}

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
  for (const std::string& call : port.Calls()) told |= call.find("调用失败...") != std::string::npos;
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace moque
