#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/settings.h"
#include "app/commands.h"
#include "app/downloads.h"
#include "app/run_choices.h"
#include "app/startup.h"
#include "app/list_reading.h"
#include "http/cookie_store.h"
#include "http/http_client.h"
#include "state/memory_window.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using Items = std::vector<std::pair<std::string, int>>;

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : state(port, port) {
    port.FillFormItems();
    for (const SourceDescriptor& kind : KindsOf(state)) port.AddItem(Control::组合框_相册类型, kind.displayName);
    state.ConfigPath.Set(path);
  }
  void Store(const std::string& pelk) { test::WriteWholeFile(path, "[pelk]\r\n" + pelk); }
  std::string Setting(const std::string& key) { return ReadProfileString(path, "pelk", key, "<none>"); }
  void Remember(const std::string& user, int kind) {
    state.CurrentUser.Set(user);
    port.SetSelectedIndex(Control::组合框_相册类型, kind);
    RememberUser(state);
  }

  test::TempFolder folder;
  std::string path = folder.File("config.ini");
  MemoryWindow port;
  AppState state;
};

TEST_F(SettingsTest, FirstStartWritesTheGreetingAndShowsEveryDefault) {
  MemoryWindow fresh;
  fresh.FillFormItems();
  AppState started(fresh, fresh);
  setenv("MOQUE_CONFIG", path.c_str(), 1);
  StartUpCore(started);
  unsetenv("MOQUE_CONFIG");

  EXPECT_EQ(started.ConfigPath.Get(), path);
  EXPECT_EQ(test::ReadWholeFile(path), "[http://moque.example/]\r\n墨鹊吧=欢迎光临\r\n");
  EXPECT_EQ(fresh.GetText(Control::编辑框_目录), "");
  EXPECT_EQ(fresh.GetText(Control::编辑框_前缀), "");
  EXPECT_EQ(fresh.GetText(Control::编辑框_后缀), "");
  EXPECT_EQ(fresh.GetText(Control::编辑框_任务数), "5");
  EXPECT_EQ(fresh.GetSelectedIndex(Control::组合框_图片名), 0);
  EXPECT_EQ(fresh.GetSelectedIndex(Control::组合框_重命名), 0);
  EXPECT_EQ(fresh.GetSelectedIndex(Control::组合框_下载), 0);
  EXPECT_EQ(fresh.ItemCount(Control::组合框_用户名), 0);
  EXPECT_EQ(fresh.GetSelectedIndex(Control::组合框_相册类型), 0);
  Items kinds = fresh.Items(Control::组合框_相册类型);
  ASSERT_EQ(kinds.size(), 8u);
  EXPECT_EQ(kinds[0].first, "51相册");
  EXPECT_EQ(kinds[6].first, "Sohu博客");
  EXPECT_EQ(kinds[7].first, "网页");

  // The next start keeps what is there and writes the greeting once.
  test::WriteWholeFile(path, test::ReadWholeFile(path) + "[pelk]\r\nrwshu=abc\r\ncm3=2\r\ncm2=7\r\nqz=pre\r\n");
  MemoryWindow again;
  again.FillFormItems();
  AppState restarted(again, again);
  setenv("MOQUE_CONFIG", path.c_str(), 1);
  StartUpCore(restarted);
  unsetenv("MOQUE_CONFIG");
  EXPECT_EQ(again.GetText(Control::编辑框_任务数), "abc");
  EXPECT_EQ(again.GetSelectedIndex(Control::组合框_重命名), 2);
  EXPECT_EQ(again.GetSelectedIndex(Control::组合框_图片名), -1);  // out of range: no selection
  EXPECT_EQ(again.GetText(Control::编辑框_前缀), "pre");
  EXPECT_EQ(test::ReadWholeFile(path).find("欢迎光临"), test::ReadWholeFile(path).rfind("欢迎光临"));
}

TEST_F(SettingsTest, StoredUsersFillTheBoxAndChooseTheirKind) {
  Store("user=@alice|2@bob|0\r\nsec=1\r\n");
  LoadSettings(state);
  EXPECT_EQ(port.Items(Control::组合框_用户名), (Items{{"alice", 2}, {"bob", 0}}));
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_用户名), 1);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 0);

  port.SetSelectedIndex(Control::组合框_用户名, 0);
  ApplyUserKind(state);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 2);

  // "sec" below zero selects the first entry, beyond the last selects none (kind 0).
  Store("user=@alice|2@bob|0\r\nsec=-4\r\n");
  FillUserBox(state);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_用户名), 0);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 2);
  Store("user=@alice|2@bob|0\r\nsec=5\r\n");
  FillUserBox(state);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_用户名), -1);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 0);
}

TEST_F(SettingsTest, MalformedEntriesAreSkippedAsTheyParse) {
  Store("user=lead@dave@eve|@|5@frank|1|x@gina||\r\n");
  FillUserBox(state);
  EXPECT_EQ(port.Items(Control::组合框_用户名), (Items{{"", 5}, {"frank", 1}, {"gina", 0}}));
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 5);
}

TEST_F(SettingsTest, RememberUserAddsNewOwnersFirstAndChangesKindsInPlace) {
  Store("user=@alice|2@bob|0\r\nsec=1\r\n");
  LoadSettings(state);

  Remember("carol", 4);
  EXPECT_EQ(Setting("user"), "@carol|4@alice|2@bob|0");
  EXPECT_EQ(Setting("sec"), "0");
  EXPECT_EQ(port.Items(Control::组合框_用户名), (Items{{"carol", 4}, {"alice", 2}, {"bob", 0}}));
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_用户名), 0);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 4);

  port.SetSelectedIndex(Control::组合框_用户名, 1);
  Remember("alice", 3);
  EXPECT_EQ(Setting("user"), "@carol|4@alice|3@bob|0");
  EXPECT_EQ(Setting("sec"), "1");
  // The box follows the file at once: picking alice later chooses kind 3.
  EXPECT_EQ(port.Items(Control::组合框_用户名)[1], (std::pair<std::string, int>{"alice", 3}));

  Remember("Alice", 3);  // same name whatever the case of its letters, same kind: unchanged
  EXPECT_EQ(Setting("user"), "@carol|4@alice|3@bob|0");

  Remember("lice", 3);  // a part of a name is another name
  EXPECT_EQ(Setting("user"), "@lice|3@carol|4@alice|3@bob|0");
  EXPECT_EQ(Setting("sec"), "0");
}

TEST_F(SettingsTest, RememberUserStepsOverTwoByteCharacters) {
  // "\x81\x40" and "\x81\x7C" are GBK characters whose second byte is "@" or "|".
  const std::string tricky = "x\x81\x40y\x81\x7Cz";
  Store("user=@" + tricky + "|1@bob|0\r\n");
  FillUserBox(state);
  EXPECT_EQ(port.Items(Control::组合框_用户名), (Items{{tricky, 1}, {"bob", 0}}));
  Remember(tricky, 6);
  EXPECT_EQ(Setting("user"), "@" + tricky + "|6@bob|0");
}

TEST_F(SettingsTest, PageAddressesReadBackExactlyWhateverSeparatorsTheyHold) {
  // "@", "|" and "%" as typed, escapes that must stay escapes, and GBK characters whose
  // second byte is "@" or "|".
  const std::string address = "http://h.emu/a@b|c%40d%7C?q=100%&t=\x81\x40\x81\x7C";
  const std::string stored = "http://h.emu/a%40b%7Cc%2540d%257C?q=100%25&t=\x81\x40\x81\x7C";
  Store("user=@bob|0\r\n");
  LoadSettings(state);
  Remember(address, 7);
  EXPECT_EQ(Setting("user"), "@" + stored + "|7@bob|0");
  EXPECT_EQ(port.Items(Control::组合框_用户名), (Items{{address, 7}, {"bob", 0}}));
  Remember(address, 7);  // found again: unchanged
  EXPECT_EQ(Setting("user"), "@" + stored + "|7@bob|0");

  // The next start reads it back as typed; deleting it leaves the others as they were.
  MemoryWindow again;
  again.FillFormItems();
  for (const SourceDescriptor& kind : KindsOf(state)) again.AddItem(Control::组合框_相册类型, kind.displayName);
  AppState restarted(again, again);
  restarted.ConfigPath.Set(path);
  LoadSettings(restarted);
  EXPECT_EQ(again.Items(Control::组合框_用户名), (Items{{address, 7}, {"bob", 0}}));
  again.SetSelectedIndex(Control::组合框_用户名, 0);
  ApplyUserKind(restarted);
  EXPECT_EQ(restarted.Form.User(), address);
  DeleteUserEntry(restarted);
  EXPECT_EQ(Setting("user"), "@bob|0");

  // The seven services' names are stored as typed, "%" included.
  Remember("a%40b", 2);
  EXPECT_EQ(Setting("user"), "@a%40b|2@bob|0");
  EXPECT_EQ(port.Items(Control::组合框_用户名)[0], (std::pair<std::string, int>{"a%40b", 2}));
}

TEST_F(SettingsTest, DeleteRemovesTheShownEntryAndSelectsTheOneAbove) {
  Store("user=@carol|4@alice|3@bob|0@ALICE|3\r\nsec=0\r\n");
  FillUserBox(state);

  port.SetSelectedIndex(Control::组合框_用户名, 1);  // alice, kind 3
  ApplyUserKind(state);
  DeleteUserEntry(state);
  EXPECT_EQ(Setting("user"), "@carol|4@bob|0");  // every occurrence, whatever the case
  EXPECT_EQ(Setting("sec"), "0");
  EXPECT_EQ(port.Items(Control::组合框_用户名), (Items{{"carol", 4}, {"bob", 0}}));

  Store("user=@a|1@b|2@c|3\r\nsec=2\r\n");
  FillUserBox(state);
  DeleteUserEntry(state);  // the third entry
  EXPECT_EQ(Setting("user"), "@a|1@b|2");
  EXPECT_EQ(Setting("sec"), "1");
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_用户名), 1);

  // The kind shown was changed after selecting: nothing removed, box refilled, "sec" moved.
  port.SetSelectedIndex(Control::组合框_相册类型, 5);
  DeleteUserEntry(state);
  EXPECT_EQ(Setting("user"), "@a|1@b|2");
  EXPECT_EQ(Setting("sec"), "0");
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_用户名), 0);
}

TEST_F(SettingsTest, FolderChooserStoresOnlyAChosenFolder) {
  port.folderAnswer = "";
  ChooseSaveFolder(state);
  EXPECT_EQ(port.GetText(Control::编辑框_目录), "");
  EXPECT_EQ(Setting("com"), "<none>");
  EXPECT_EQ(port.Calls().back(), "ChooseFolder(请输入保存位置|" + Utf8ToGbk(ProgramFolder()) + ")");

  port.SetText(Control::编辑框_目录, "/old");
  port.folderAnswer = "/home/u/图片";
  ChooseSaveFolder(state);
  EXPECT_EQ(port.Calls().back(), "ChooseFolder(请输入保存位置|/old)");
  EXPECT_EQ(port.GetText(Control::编辑框_目录), "/home/u/图片");
  EXPECT_EQ(Setting("com"), "/home/u/图片");
}

TEST_F(SettingsTest, DialogsStartInTheHomeFolderWhenTheProgramsFolderIsNotWritable) {
  EXPECT_EQ(DialogStartFolderFor(folder.Path().string()), folder.Path().string());
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(DialogStartFolderFor("/nonexistent/moque/bin"), home);
  EXPECT_EQ(DialogStartFolderFor("/usr/bin"), home);  // also for root, who could write there
}

TEST(ProgramFolderTest, SystemProgramFoldersNeverTakeTheUsersFiles) {
  test::TempFolder folder;
  EXPECT_TRUE(ProgramFolderTakesFiles(folder.Path().string()));
  for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/sbin", "/usr"}) {
    EXPECT_FALSE(ProgramFolderTakesFiles(system)) << system;
  }
  EXPECT_FALSE(ProgramFolderTakesFiles("/nonexistent/moque/bin"));
}

TEST_F(SettingsTest, EveryChangeIsStoredAtOnce) {
  port.SetSelectedIndex(Control::组合框_图片名, 2);
  OnNameModeSelected(state);
  port.SetSelectedIndex(Control::组合框_重命名, 1);
  OnDuplicatePolicySelected(state);
  port.SetSelectedIndex(Control::组合框_下载, 1);
  OnDownloadModeSelected(state);
  port.SetText(Control::编辑框_前缀, "前");
  OnPrefixChanged(state);
  port.SetText(Control::编辑框_后缀, "_s");
  OnSuffixChanged(state);
  port.SetText(Control::编辑框_任务数, "abc");
  OnTaskCountChanged(state);
  port.SetText(Control::编辑框_目录, "/typed");  // a typed folder is not remembered

  EXPECT_EQ(Setting("cm2"), "2");
  EXPECT_EQ(Setting("cm3"), "1");
  EXPECT_EQ(Setting("xiazai"), "1");
  EXPECT_EQ(Setting("qz"), "前");
  EXPECT_EQ(Setting("hz"), "_s");
  EXPECT_EQ(Setting("rwshu"), "abc");
  EXPECT_EQ(Setting("com"), "<none>");

  MemoryWindow next;
  next.FillFormItems();
  AppState reloaded(next, next);
  reloaded.ConfigPath.Set(path);
  LoadSettings(reloaded);
  EXPECT_EQ(next.GetSelectedIndex(Control::组合框_图片名), 2);
  EXPECT_EQ(next.GetText(Control::编辑框_前缀), "前");
  EXPECT_EQ(next.GetText(Control::编辑框_任务数), "abc");
}

TEST_F(SettingsTest, TheUserAgentSettingNamesTheOpenWebsAgent) {
  const std::pair<std::string, std::string> cases[] = {
      {"user_agent= MyBrowser/2.0 (X11) \r\n", "MyBrowser/2.0 (X11)"},
      {"user_agent=Bad\x81" "@Agent\r\n", ""},  // no header line may hold it: the built-in one
      {"", ""},
  };
  for (const auto& [pelk, agent] : cases) {
    Store(pelk);
    LoadSettings(state);
    EXPECT_EQ(BrowserAgent(), agent) << pelk;
  }
}

// Going direct would bypass the proxy the user asked for: while the settings name one that
// cannot be used, no reading, download or sync starts, and the log says why each time.
TEST_F(SettingsTest, AProxyTheSettingsCannotUseRefusesEveryStartInsteadOfGoingDirect) {
  download::DownloadEngine engine;
  WindowDownloads downloads{state, engine};
  for (const bool usable : {false, true}) {
    SCOPED_TRACE(usable);
    Store(usable ? "proxy=socks5h://127.0.0.1:1080\r\n" : "proxy=ftp://user:hunter2@proxy:21\r\n");
    LoadSettings(state);
    EXPECT_EQ(state.Choices.Get().proxyRefused, !usable);
    port.SetText(Control::编辑框_信息输出, "");
    if (!usable) {
      OnFetchClicked(state);
      OnAlbumListDoubleClicked(state);
      OnExtractClicked(state);
      EXPECT_FALSE(StartDownload(downloads));
      EXPECT_FALSE(StartSync(downloads));
    }
    EXPECT_EQ(ProxyRefused(state), !usable);
    const std::vector<std::string> lines = port.LogLines();
    EXPECT_EQ(lines, std::vector<std::string>(usable ? 0 : 6, kProxyRefusedText));
  }
  SetProxy("");
}

TEST_F(SettingsTest, TheNetworkSettingsSetTheProxyAndLoadTheCookies) {
  const std::string cookies = folder.File("cookies.txt");
  test::WriteWholeFile(cookies, "pics.example.emu\tFALSE\t/\tFALSE\t0\tlogin\ttoken\n");
  struct Case {
    std::string pelk;
    std::string proxy;
    std::vector<std::string> cookies;
    std::string said;  // a part of the one log line, "" for none
  } cases[] = {
      {"proxy= socks5h://127.0.0.1:1080 \r\n", "socks5h://127.0.0.1:1080", {}, ""},
      {"proxy=ftp://user:hunter2@proxy:21\r\n", "", {}, "设置 proxy 不是可用的代理地址"},
      {"cookies=" + cookies + "\r\n", "", {"login"}, "已从 Cookie 文件载入 1 个 Cookie"},
      {"cookies=" + folder.File("missing.txt") + "\r\n", "", {}, "Cookie 文件未能载入：cannot read the cookie file"},
      {"cookies_from_browser=opera\r\n", "", {}, "浏览器的 Cookie 未能载入：unknown browser"},
      {"", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pelk);
    SetProxy("http://before:1");
    ClearCookies();
    port.SetText(Control::编辑框_信息输出, "");
    Store(c.pelk);
    LoadSettings(state);
    EXPECT_EQ(Proxy(), c.proxy);
    std::vector<std::string> names;
    for (const Cookie& cookie : StoredCookies()) names.push_back(cookie.name);
    EXPECT_EQ(names, c.cookies);
    const std::vector<std::string> lines = port.LogLines();
    ASSERT_EQ(lines.size(), c.said.empty() ? 0u : 1u);
    if (!c.said.empty()) {
      EXPECT_NE(lines[0].find(c.said), std::string::npos) << GbkToUtf8(lines[0]);
    }
    for (const std::string& line : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos);
  }
  ClearCookies();
  SetProxy("");
}

TEST_F(SettingsTest, UnusableFileGivesEveryDefault) {
  std::filesystem::create_directory(path);  // config.ini is a folder
  LoadSettings(state);
  EXPECT_EQ(port.GetText(Control::编辑框_任务数), "5");
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_下载), 0);
  EXPECT_EQ(port.GetSelectedIndex(Control::组合框_相册类型), 0);
  Remember("zed", 1);  // the change is lost, nothing breaks
  EXPECT_EQ(port.ItemCount(Control::组合框_用户名), 0);
}

TEST(ConfigPathTest, EnvironmentOverridesAndAReadOnlyProgramFolderFallsBackToTheUserConfig) {
  test::TempFolder folder;
  setenv("MOQUE_CONFIG", "/somewhere/else.ini", 1);
  EXPECT_EQ(DefaultConfigPath(), "/somewhere/else.ini");
  unsetenv("MOQUE_CONFIG");
  EXPECT_EQ(DefaultConfigPath(), ProgramFolder() + "/config.ini");  // the test's folder is writable

  const char* oldXdg = getenv("XDG_CONFIG_HOME");
  std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  EXPECT_EQ(ConfigPathBeside(folder.File("missing-program-folder")), folder.File("moque/config.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("moque")));
  // An installed program keeps its settings in the user's config home even when run as root.
  EXPECT_EQ(ConfigPathBeside("/usr/bin"), folder.File("moque/config.ini"));
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace moque
