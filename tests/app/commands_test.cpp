#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/commands.h"
#include "app/downloads.h"
#include "state/memory_window.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : state(port, port) {}
  std::vector<std::string> Opened() {
    std::vector<std::string> opened;
    for (const std::string& call : port.Calls())
      if (call.rfind("Open(", 0) == 0) opened.push_back(call.substr(5, call.size() - 6));
    return opened;
  }
  MemoryWindow port;
  AppState state;
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};
};

TEST_F(CommandsTest, OwnerPagesOfEveryKindUseTheConfiguredHosts) {
  const char* expected[] = {
      "http://photo.51.com/abc/photo/",
      "http://abc.photo.163.com/",
      "http://abc.yupoo.com/albums/",
      "http://v.yupoo.com/photos/abc/albums/",
      "http://picasaweb.google.com/abc?showall=true#100",
      "http://hi.baidu.com/abc/album/",
      "http://pp.sohu.com/setlist.jhtml?method=list&userId=abc&pageNo=",
  };
  for (int kind = 0; kind < 7; ++kind) EXPECT_EQ(OwnerPageAddress(state, kind, "abc"), expected[kind]) << kind;
  EXPECT_EQ(OwnerPageAddress(state, 7, "abc"), "");

  state.Services.yupooUserHost = "yupoo.test";
  port.SetText(Control::组合框_用户名, "abc");
  port.AddItem(Control::组合框_相册类型, "k0");
  port.AddItem(Control::组合框_相册类型, "k1");
  port.AddItem(Control::组合框_相册类型, "k2");
  port.SetSelectedIndex(Control::组合框_相册类型, 2);
  OpenOwnerPage(state);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://abc.yupoo.test/albums/"}));

  port.SetText(Control::组合框_用户名, "");
  OpenOwnerPage(state);
  port.SetText(Control::组合框_用户名, "abc");
  port.SetSelectedIndex(Control::组合框_相册类型, -1);
  OpenOwnerPage(state);
  EXPECT_EQ(Opened().size(), 1u);
}

TEST_F(CommandsTest, OnlyWebAddressesAndExistingFoldersReachTheDesktop) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.File(U8(u8"相册")));
  test::WriteWholeFile(folder.File("file.txt"), "x");
  struct Case {
    std::string target;
    bool opened;
  } cases[] = {
      {"http://pic.example/a.jpg", true},
      {"https://pic.example/a.jpg", true},
      {"HTTP://PIC.EXAMPLE/A.JPG", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://host/x", false},
      {"mailto:a@b", false},
      {"smb://host/share", false},
      {"http://host/\nx", false},
      {"", false},
      {folder.File("missing"), false},
      {folder.File("file.txt"), false},
      {"-" + folder.File("x"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(MayOpenWithShell(c.target), c.opened) << c.target;

  OpenWithShell(state, "file:///etc/passwd");
  OpenWithShell(state, "https://pic.example/a.jpg");
  std::string gbkFolder = folder.File("") + "相册";  // the edit box holds GBK; the folder's name is UTF-8
  OpenWithShell(state, gbkFolder);
  OpenWithShell(state, folder.File(U8(u8"相册")));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://pic.example/a.jpg", gbkFolder}));
}

TEST_F(CommandsTest, DoubleClicksOpenThePictureOrTheFolder) {
  AddPhotoRow(state, "t0", "a", "http://pic/0.jpg");
  AddPhotoRow(state, "t1", "a", "");
  AddPhotoRow(state, "t2", "a", "file:///etc/shadow");
  OnPhotoListDoubleClicked(state);  // nothing selected
  for (int row : {1, 2, 0, 7}) {
    port.SetSelectedRow(Control::超级列表框2, row);
    OnPhotoListDoubleClicked(state);
  }
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://pic/0.jpg"}));

  OnFolderDoubleClicked(state);  // empty box: nothing
  EXPECT_EQ(Opened().size(), 1u);
  test::TempFolder folder;
  port.SetText(Control::编辑框_目录, folder.Path().string());
  OnFolderDoubleClicked(state);
  EXPECT_EQ(Opened().back(), std::filesystem::canonical(folder.Path()).string());
}

TEST_F(CommandsTest, StopDisablesItselfLogsAndRaisesTheFlag) {
  port.SetEnabled(Control::按钮_停止, true);
  OnStopClicked(downloads);
  EXPECT_FALSE(port.IsEnabled(Control::按钮_停止));
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在停止下载..."}));
  EXPECT_EQ(downloads.StopRequested.load(), 1);
}

TEST_F(CommandsTest, SelectAllChecksAndClearsEveryAlbumRow) {
  for (int i = 0; i < 3; ++i) AddAlbumRow(state, "a", "1", "x");
  state.Albums.SetChecked(1, true);
  OnSelectAllClicked(state, true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(state.Albums.Checked(i));
  AddAlbumRow(state, "later", "1", "y");
  EXPECT_FALSE(state.Albums.Checked(3));  // rows added later start cleared
  OnSelectAllClicked(state, false);
  EXPECT_FALSE(state.Albums.AnyChecked());
}

TEST_F(CommandsTest, TrayMouseAndMenus) {
  port.SetWindowState(WindowState::Minimised);
  port.SetWindowVisible(false);
  TrayMouse(state, 512);
  EXPECT_TRUE(port.Calls().empty());
  EXPECT_FALSE(port.Visible());
  TrayMouse(state, 517);
  TrayMouse(state, 515);
  EXPECT_TRUE(port.Visible());
  EXPECT_EQ(port.State(), WindowState::Normal);
  OnPhotoListRightClicked(state);
  EXPECT_EQ(port.Calls(), (std::vector<std::string>{"Popup(托)", "Popup(右键)"}));
}

}  // namespace
}  // namespace moque
