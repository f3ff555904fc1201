#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/commands.h"
#include "app/settings.h"
#include "app/list_reading.h"
#include "state/memory_window.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

class FakeFetcher : public PageFetcher {
 public:
  std::string RequestText(const std::string& address) override {
    requests.push_back(address);
    if (address.find(missing) != std::string::npos && !missing.empty()) {
      NoteFailure({FailureReason::Kind::HttpStatus, 404, 0});
      return {};
    }
    return "page of " + address;
  }
  std::string RequestBytes(const std::string& address) override {
    requests.push_back("bytes " + address);
    return "bytes of " + address;
  }
  std::vector<std::string> requests;
  std::string missing;  // a text of the addresses answered "404 not found"
};

// What the test readers saw.
struct ReaderLog {
  AppState* state = nullptr;
  std::vector<std::string> albumCalls;  // "user|first page"
  std::vector<std::string> photoCalls;  // "address|album|first page"
  bool fetchEnabledDuringRead = true;
  int rowsDuringRead = -1;
  int albumsToAdd = 0;
  int photosPerAlbum = 2;
};

// Control names in recorded calls are UTF-8.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The built-in kinds with their addresses, reading through test readers.
SourceList TestKinds(ReaderLog& log) {
  SourceList kinds = BuiltInSources();
  for (SourceDescriptor& kind : kinds) {
    kind.readAlbums = [&log](const ReadContext& context, const std::string& firstPage, ReadSink& sink) {
      log.albumCalls.push_back(context.user + "|" + firstPage);
      log.fetchEnabledDuringRead = static_cast<ControlWindow&>(log.state->Port).IsEnabled(Control::按钮_获取);
      log.rowsDuringRead = log.state->Albums.RowCount() + log.state->Photos.RowCount();
      for (int i = 0; i < log.albumsToAdd; ++i)
        sink.AddAlbum("album" + std::to_string(i + 1), std::to_string(i + 10), "id" + std::to_string(i + 1));
      sink.SetOwnerName("Owner of " + context.user);
    };
    kind.readPhotos = [&log](const ReadContext&, const std::string& firstPage, const std::string& address,
                             const std::string& albumName, ReadSink& sink) {
      log.photoCalls.push_back(address + "|" + albumName + "|" + firstPage);
      for (int i = 0; i < log.photosPerAlbum; ++i)
        sink.AddPhoto(albumName + "-p" + std::to_string(i + 1), albumName, "http://pic/" + albumName);
    };
  }
  return kinds;
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : state(port, port), kinds(TestKinds(log)) {
    log.state = &state;
    state.Pages = &fetcher;
    state.Sources = &kinds;
    state.ConfigPath.Set(folder.File("config.ini"));
    for (const SourceDescriptor& kind : kinds) port.AddItem(Control::组合框_相册类型, kind.displayName);
  }

  void FillAlbums(const std::string& key, const std::vector<std::string>& addresses) {
    state.CurrentSourceKey.Set(key);
    int n = 0;
    for (const std::string& address : addresses) AddAlbumRow(state, "A" + std::to_string(++n), "1", address);
  }

  test::TempFolder folder;
  MemoryWindow port;
  FakeFetcher fetcher;
  ReaderLog log;
  AppState state;
  SourceList kinds;
};

TEST(SourceTable, HoldsTheSevenServicesThenTheWebPageInTheOrderOfTheKindBox) {
  const char* keys[] = {"51", "163", "yupoo", "VIPyupoo", "google", "baidu", "sohu", "web"};
  const char* names[] = {"51相册",    "163相册",   "Yupoo老相册", "YupooVip相册",
                         "Google相册", "Baidu博客", "Sohu博客",    "网页"};
  const SourceList& kinds = BuiltInSources();
  ASSERT_EQ(kinds.size(), std::size(keys));
  for (int i = 0; i < static_cast<int>(std::size(keys)); ++i) {
    EXPECT_EQ(kinds[i].key, keys[i]);
    EXPECT_EQ(kinds[i].displayName, names[i]);
    EXPECT_EQ(KindIndexOfKey(kinds, keys[i]), i);
    EXPECT_TRUE(kinds[i].albumListAddress && kinds[i].ownerPageAddress && kinds[i].readAlbums && kinds[i].readPhotos)
        << keys[i];
    EXPECT_EQ(kinds[i].userIsAddress, i == 7) << keys[i];  // only the web page takes an address
    EXPECT_EQ(kinds[i].readsOwnPages, i == 7) << keys[i];
    EXPECT_EQ(kinds[i].photoListAddress != nullptr, i == 2) << keys[i];  // only yupoo reads another address
  }
  EXPECT_EQ(KindIndexOfKey(kinds, "Yupoo"), -1);  // keys compare exactly
  EXPECT_EQ(KindIndexOfKey(kinds, ""), -1);
  EXPECT_EQ(kinds[2].displayName, "Yupoo\xC0\xCF\xCF\xE0\xB2\xE1");  // GBK bytes

  MemoryWindow port;
  AppState state(port, port);
  EXPECT_EQ(&KindsOf(state), &kinds);  // the built-in table unless the state holds its own
}

TEST_F(DispatchTest, AlbumReadersGetTheFirstPageInTheKindsForm) {
  port.SetText(Control::组合框_用户名, "ann");
  for (int kind : {0, 4}) {
    port.SetSelectedIndex(Control::组合框_相册类型, kind);
    ReadAlbumList(state);
  }
  EXPECT_EQ(fetcher.requests, (std::vector<std::string>{"http://photo.51.com/ann/photo/",
                                                        "bytes http://picasaweb.google.com/ann?showall=true#100"}));
  EXPECT_EQ(log.albumCalls, (std::vector<std::string>{"ann|page of http://photo.51.com/ann/photo/",
                                                      "ann|bytes of http://picasaweb.google.com/ann?showall=true#100"}));
}

// A reading's failure comes back with it, and only that reading's: the next one, whose pages
// all come, has none.
TEST_F(DispatchTest, EachReadingReturnsTheFailureOfItsOwnPages) {
  port.SetSelectedIndex(Control::组合框_相册类型, 0);
  port.SetText(Control::组合框_用户名, "nobody");
  fetcher.missing = "nobody";
  const FailureReason failed = ReadAlbumList(state).failure;
  EXPECT_EQ(failed.kind, FailureReason::Kind::HttpStatus);
  EXPECT_EQ(failed.status, 404);
  port.SetText(Control::组合框_用户名, "ann");
  EXPECT_FALSE(ReadAlbumList(state).failure.Failed());

  FillAlbums("51", {"http://photo.51.com/nobody/album"});
  EXPECT_EQ(ReadPhotoList(state, 0).kind, FailureReason::Kind::HttpStatus);
  fetcher.missing.clear();
  EXPECT_FALSE(ReadPhotoList(state, 0).Failed());
}

// Whether the reading ran is told as a result: no front end looks for a message box or an
// empty user afterwards.
TEST_F(DispatchTest, ReadAlbumListTellsWhatCameOfIt) {
  using Outcome = AlbumListReading::Outcome;
  struct Case {
    const char* user;
    int kind;
    bool listsHeld;
    Outcome outcome;
  } cases[] = {
      {"ann", 0, false, Outcome::Read},       {"", 0, false, Outcome::Refused},
      {"  ", 0, false, Outcome::Refused},     {"ann/b", 0, false, Outcome::Refused},
      {"ann", -1, false, Outcome::Refused},   {"ann", 0, true, Outcome::Busy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " kind " + std::to_string(c.kind));
    log.albumCalls.clear();
    port.SetText(Control::组合框_用户名, c.user);
    port.SetSelectedIndex(Control::组合框_相册类型, c.kind);
    std::optional<ListsClaim> held;
    if (c.listsHeld) held.emplace(state);
    EXPECT_EQ(ReadAlbumList(state).outcome, c.outcome);
    EXPECT_EQ(log.albumCalls.size(), c.outcome == Outcome::Read ? 1u : 0u);
  }
}

TEST_F(DispatchTest, AKindAddedToTheListIsOfferedAndMayTakeAnAddress) {
  SourceDescriptor page;
  page.key = "page";
  page.displayName = "网页";
  page.userIsAddress = true;
  page.albumListAddress = [](const ServiceConfig&, const std::string& user) { return user; };
  page.readAlbums = kinds[0].readAlbums;
  kinds.push_back(page);
  port.AddItem(Control::组合框_相册类型, page.displayName);
  port.SetText(Control::组合框_用户名, "http://example.org/gallery");
  port.SetSelectedIndex(Control::组合框_相册类型, static_cast<int>(kinds.size()) - 1);
  log.albumsToAdd = 1;

  ReadAlbumList(state);

  EXPECT_EQ(fetcher.requests, (std::vector<std::string>{"http://example.org/gallery"}));
  EXPECT_EQ(state.CurrentSourceKey.Get(), "page");
  EXPECT_EQ(state.Albums.RowCount(), 1);
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在打开网页...", "读取完成：共有1个目录..."}));
}

TEST_F(DispatchTest, ReadAlbumListRunsTheReaderOfTheSelectedKind) {
  AddPhotoRow(state, "old", "old", "http://old");
  AddAlbumRow(state, "old", "1", "old");
  port.SetText(Control::组合框_用户名, "alice");
  port.SetSelectedIndex(Control::组合框_相册类型, 2);
  log.albumsToAdd = 3;

  ReadAlbumList(state);

  EXPECT_EQ(log.albumCalls.size(), 1u);
  EXPECT_FALSE(log.fetchEnabledDuringRead);
  EXPECT_EQ(log.rowsDuringRead, 0);
  EXPECT_TRUE(port.IsEnabled(Control::按钮_获取));
  EXPECT_EQ(port.TabPage(), 0);
  EXPECT_EQ(state.CurrentUser.Get(), "alice");
  EXPECT_EQ(state.CurrentSourceKey.Get(), "yupoo");
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在打开yupoo相册...", "读取完成：共有3个目录..."}));
  EXPECT_EQ(port.StatusPart(3), "3");
  EXPECT_EQ(port.StatusPart(1), "Owner of alice");
  EXPECT_EQ(state.Albums.RowCount(), 3);
  EXPECT_EQ(state.Albums.Cell(2, 0), "3");
  EXPECT_EQ(state.Albums.Address(0), "id1");
  EXPECT_EQ(state.Photos.RowCount(), 0);
  EXPECT_TRUE(state.Photos.Addresses().empty());
  EXPECT_EQ(ReadSetting(state, "user"), "@alice|2");  // remembered before the reader ran
  EXPECT_FALSE(state.ListsHeld.load());
}

TEST_F(DispatchTest, ReaderThatFindsNothingEmptiesBothListsAndReportsZero) {
  AddPhotoRow(state, "old", "old", "http://old");
  state.OwnerName.Set("earlier");
  port.SetText(Control::组合框_用户名, "nobody");
  port.SetSelectedIndex(Control::组合框_相册类型, 0);
  kinds[0].readAlbums = [](const ReadContext&, const std::string&, ReadSink&) {};

  ReadAlbumList(state);

  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在打开51相册...", "读取完成：无目录或读取错误..."}));
  EXPECT_EQ(port.StatusPart(3), "0");
  EXPECT_EQ(port.StatusPart(1), "earlier");  // the reader left OwnerName as it was
  EXPECT_EQ(state.Photos.RowCount(), 0);
}

TEST_F(DispatchTest, RefusedReadingsTouchNothingButCurrentUser) {
  AddAlbumRow(state, "keep", "1", "k");
  state.CurrentSourceKey.Set("163");
  port.SetSelectedIndex(Control::组合框_相册类型, 1);

  port.SetText(Control::组合框_用户名, "");
  ReadAlbumList(state);
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"请输入相册地址..."}));

  port.SetText(Control::组合框_用户名, "http://bob.v.yupoo.com/albums");
  ReadAlbumList(state);
  EXPECT_EQ(state.CurrentUser.Get(), "http://bob.v.yupoo.com/albums");
  std::vector<std::string> calls = port.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            "MessageBox(输入错误|请输入相册主人的用户名\r\n\r\n例：http://moque.v.yupoo.com/ \r\n\r\n"
            "只需输入  moque  选  YupooVIP  即可)");

  // A stored kind outside the table leaves the kind box without a selection.
  port.SetText(Control::组合框_用户名, "carol");
  port.SetSelectedIndex(Control::组合框_相册类型, 9);
  ReadAlbumList(state);
  EXPECT_EQ(port.LogLines().back(), "请先选择相册类型...");

  EXPECT_TRUE(log.albumCalls.empty());
  EXPECT_EQ(state.Albums.RowCount(), 1);
  EXPECT_EQ(state.CurrentSourceKey.Get(), "163");
  EXPECT_EQ(port.LogLines().size(), 2u);
  EXPECT_EQ(ReadSetting(state, "user"), "");
  EXPECT_TRUE(port.IsEnabled(Control::按钮_获取));
}

TEST_F(DispatchTest, YupooAlbumsAreReadThroughTheGetPhotosAddress) {
  FillAlbums("yupoo", {"12345", ""});
  const std::string base =
      "http://www.yupoo.com/api/rest/?method=yupoo.albums.getPhotos&api_key=9d2be06c1f5a7e3b48c0ad61f9e2b57c&album_id=";
  EXPECT_EQ(kinds[2].photoListAddress(state.Services, "12345"), base + "12345");

  ReadPhotoList(state, 0);
  ReadPhotoList(state, 1);  // an empty id still builds the address and reads it

  EXPECT_EQ(fetcher.requests, (std::vector<std::string>{base + "12345", base}));
  ASSERT_EQ(log.photoCalls.size(), 2u);
  EXPECT_EQ(log.photoCalls[0], "12345|A1|page of " + base + "12345");  // the row's address, the API's page
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在读取 [A1]...", "正在读取 [A2]..."}));
}

TEST_F(DispatchTest, AddressesWithoutHttpAreNotFetchedAndEmptyOnesAreSkipped) {
  FillAlbums("51", {"8899", "", "HTTP://upper/1", "http://x/2"});
  for (int row = 0; row < 4; ++row) ReadPhotoList(state, row);

  EXPECT_EQ(fetcher.requests, (std::vector<std::string>{"http://x/2"}));
  EXPECT_EQ(log.photoCalls, (std::vector<std::string>{"8899|A1|oo", "HTTP://upper/1|A3|oo",
                                                       "http://x/2|A4|page of http://x/2"}));
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在读取 [A1]...", "正在读取 [A3]...", "正在读取 [A4]..."}));
}

TEST_F(DispatchTest, PhotoReadersGetTheRowsAddressAndItsPage) {
  FillAlbums("google", {"http://g/album"});
  ReadPhotoList(state, 0);
  EXPECT_EQ(log.photoCalls, (std::vector<std::string>{"http://g/album|A1|page of http://g/album"}));
}

TEST_F(DispatchTest, CheckedAlbumsAreReadInOrderIntoOnePictureList) {
  FillAlbums("163", {"http://a/1", "http://a/2", "http://a/3"});
  state.Albums.SetChecked(1, true);
  AddPhotoRow(state, "stale", "stale", "http://stale");

  ReadCheckedAlbums(state);

  EXPECT_EQ(fetcher.requests, (std::vector<std::string>{"http://a/2"}));
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在读取 [A2]...", "读取完成：共有2张图片..."}));
  EXPECT_EQ(state.Photos.RowCount(), 2);
  EXPECT_EQ(state.Photos.Cell(0, 0), "1");  // numbering restarts after the list was emptied
  EXPECT_EQ(state.Photos.Cell(0, 1), "A2-p1");
  EXPECT_EQ(port.TabPage(), 1);
  EXPECT_TRUE(port.IsEnabled(Control::按钮_下载));
  EXPECT_TRUE(port.IsEnabled(Control::按钮_获取));
  EXPECT_EQ(port.Calls(), (std::vector<std::string>{U8(u8"Disable(按钮_下载)"), U8(u8"Disable(按钮_获取)"),
                                                   U8(u8"Enable(按钮_下载)"), U8(u8"Enable(按钮_获取)"),
                                                   U8(u8"Enable(按钮_提取)")}));

  state.Albums.SetChecked(0, true);
  log.photosPerAlbum = 1;
  ReadCheckedAlbums(state);
  EXPECT_EQ(state.Photos.ColumnSnapshot(1), (std::vector<std::string>{"A1-p1", "A2-p1"}));
  EXPECT_EQ(state.Photos.ColumnSnapshot(0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(port.LogLines().back(), "读取完成：共有2张图片...");
}

TEST_F(DispatchTest, NoCheckedAlbumOnlyReenablesTheExtractButton) {
  FillAlbums("163", {"http://a/1"});
  AddPhotoRow(state, "keep", "keep", "http://keep");
  port.SetEnabled(Control::按钮_提取, false);
  ReadCheckedAlbums(state);
  EXPECT_TRUE(port.LogLines().empty());
  EXPECT_EQ(port.Calls().back(), U8(u8"Enable(按钮_提取)"));
  EXPECT_EQ(state.Photos.RowCount(), 1);
}

TEST_F(DispatchTest, SelectedAlbumIsReadAloneAndNoSelectionDoesNothing) {
  FillAlbums("baidu", {"http://b/1", "http://b/2"});
  ReadSelectedAlbum(state);
  EXPECT_TRUE(port.Calls().empty());
  EXPECT_TRUE(port.LogLines().empty());

  port.SetSelectedRow(Control::超级列表框1, 1);
  ReadSelectedAlbum(state);
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"正在读取 [A2]...", "读取完成：共有2张图片..."}));
  EXPECT_EQ(log.photoCalls, (std::vector<std::string>{"http://b/2|A2|page of http://b/2"}));
}

TEST_F(DispatchTest, ASecondReadingIsRefusedWhileTheListsAreHeld) {
  FillAlbums("163", {"http://a/1"});
  state.Albums.SetChecked(0, true);
  AddPhotoRow(state, "running", "run", "http://run");
  port.SetSelectedRow(Control::超级列表框1, 0);
  port.SetText(Control::组合框_用户名, "dave");
  port.SetSelectedIndex(Control::组合框_相册类型, 1);
  port.SetEnabled(Control::按钮_提取, false);

  ListsClaim run(state);  // a download run or another reading
  ASSERT_TRUE(run.Held());
  ReadSelectedAlbum(state);
  ReadCheckedAlbums(state);
  ReadAlbumList(state);

  const std::string busy = "正在读取或下载中，请等当前任务结束后再试...";
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{busy, busy, busy}));
  EXPECT_TRUE(fetcher.requests.empty());
  EXPECT_EQ(state.Photos.RowCount(), 1);
  EXPECT_EQ(state.Albums.RowCount(), 1);
  EXPECT_EQ(state.CurrentUser.Get(), "");
  EXPECT_TRUE(port.IsEnabled(Control::按钮_提取));
  EXPECT_TRUE(log.albumCalls.empty());
}

TEST_F(DispatchTest, FetchAndExtractButtonsRunTheReadingsOnWorkers) {
  port.SetText(Control::组合框_用户名, "erin");
  port.SetSelectedIndex(Control::组合框_相册类型, 4);
  log.albumsToAdd = 2;
  OnFetchClicked(state);
  ASSERT_TRUE(state.WaitWorkersIdle(10000));
  EXPECT_EQ(state.Albums.RowCount(), 2);

  OnSelectAllClicked(state, true);
  OnExtractClicked(state);
  ASSERT_TRUE(state.WaitWorkersIdle(10000));
  EXPECT_EQ(state.Photos.RowCount(), 4);
  EXPECT_TRUE(port.IsEnabled(Control::按钮_提取));

  port.SetSelectedRow(Control::超级列表框1, 0);
  OnAlbumListDoubleClicked(state);
  ASSERT_TRUE(state.WaitWorkersIdle(10000));
  EXPECT_EQ(state.Photos.RowCount(), 2);
  EXPECT_EQ(state.RunningWorkers(), 0);
}

}  // namespace
}  // namespace moque
