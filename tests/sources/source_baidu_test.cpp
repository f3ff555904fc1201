// The Baidu readers end to end: dispatcher, HTTP layer and the emulator's fixture pages.
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "sources/page_walk.h"
#include "sources/source_baidu.h"
#include "app/list_reading.h"
#include "support/emulated_reading.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// Drives the album index and the album pages through their next-page walks and checks rows, log
// lines and the exact requests made. The fixture tests go through the HTTP layer to the emulator;
// ReadAlbums has to come before ReadAlbum, which picks an album by its row in the list just read.
// The later tests swap in a fetcher that never runs out of pages, so that only the page limit or
// the link test can end a walk.
class BaiduReading : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  // Declared after run because members are initialised in declaration order and this one reads
  // from run.
  const std::string host = run.state->Services.baiduHost;
};

TEST_F(BaiduReading, AlbumIndexIsWalkedPageByPageUntilTheLinkIsMissing) {
  run.ReadAlbums("xiaolan", "baidu");

  // The last page shows "[下一页]" as plain text, which is no link.
  EXPECT_EQ(run.Targets(host), (Lines{"/xiaolan/album/", "/xiaolan/album/index/1", "/xiaolan/album/index/2"}));
  const std::string albums = "http://" + host + "/xiaolan/album/";
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"春游", "6", albums + "春游"},
                                 {"毕业照", "3", albums + "毕业照"},
                                 {"我的宝贝", "", albums + "我的宝贝"},
                                 {"空相册", "0", albums + "空相册"},
                                 {"老照片", "2", albums + "老照片"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "小兰的空间");
  EXPECT_EQ(run.port.StatusPart(1), "小兰的空间");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开baidu相册...", "读取完成：共有5个目录..."}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());
}

TEST_F(BaiduReading, AlbumPagesAreJoinedAndReducedCopiesTurnedIntoFullSize) {
  run.ReadAlbums("xiaolan", "baidu");
  // Drops the index requests, so the target list below holds just those made for the album.
  run.emulator.ClearRequests();

  run.ReadAlbum(0);
  // The dispatcher fetches the first page, the reader the second, named by the album name.
  EXPECT_EQ(run.Targets(host), (Lines{"/xiaolan/album/春游", "/xiaolan/album/春游/index/1"}));
  const std::string pics = "http://hiphotos.baidu.emu/xiaolan/pic/item/";
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"湖边的柳树", "春游", pics + "c1a2b3d4.jpg"},
                                 {"风筝", "春游", pics + "c1a2b3d5.jpg"},
                                 {"野餐", "春游", pics + "c1a2b3d6.jpg"},
                                 {"合影", "春游", pics + "c1a2b3d7.jpg"},
                                 {"夕阳", "春游", pics + "c1a2b3d8.jpg"},
                                 {"", "春游", pics + "c1a2b3d9.jpg"},
                             }));
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有6张图片...");
}

TEST_F(BaiduReading, SinglePageAndEmptyAlbumsCostOneRequestEach) {
  run.ReadAlbums("xiaolan", "baidu");
  struct Case {
    int row;
    size_t pictures;
    std::string target;
  };
  // Rows follow the album list of this user: 1, 3 and 4 have their pictures on one page, while row
  // 0 is the album with two.
  for (const Case& c : {Case{1, 3, "/xiaolan/album/毕业照"}, Case{3, 0, "/xiaolan/album/空相册"},
                        Case{4, 2, "/xiaolan/album/老照片"}}) {
    run.emulator.ClearRequests();
    run.ReadAlbum(c.row);
    EXPECT_EQ(run.PhotoRows().size(), c.pictures) << c.row;
    EXPECT_EQ(run.Targets(host), Lines{c.target}) << c.row;
  }
}

TEST_F(BaiduReading, RepeatedIndexPageEndsTheWalkWithALogLine) {
  // This space shows a next-page link on every page and answers page 1 with page 0.
  run.ReadAlbums("huanhuan", "baidu");
  // Addresses count pages from 0 and the log counts from 1, so the repeated /index/1 is reported
  // as page 2. Its album is not added a second time, which leaves one row.
  EXPECT_EQ(run.Targets(host), (Lines{"/huanhuan/album/", "/huanhuan/album/index/1"}));
  EXPECT_EQ(run.AlbumRows().size(), 1u);
  EXPECT_EQ(run.port.LogLines(),
            (Lines{"正在打开baidu相册...", "第2页与上一页相同，不再翻页...", "读取完成：共有1个目录..."}));
}

TEST_F(BaiduReading, UnknownUserGivesAnEmptyListAndNoOwner) {
  run.ReadAlbums("nobody", "baidu");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开baidu相册...", "读取完成：无目录或读取错误..."}));
  EXPECT_EQ(run.Targets(host).size(), 1u);
}

// A service that always shows the link, with a new page every time.
class EndlessBaidu : public PageFetcher {
 public:
  // One page serves both readers: the imgarr entry is an album for the index, the psrc entry a
  // picture for the album. The running number makes each page differ from the one before, so the
  // repeated-page check cannot end the walk. Request 3, for example, gives album a3 and picture
  // 3.jpg.
  std::string RequestText(const std::string& /*address*/) override {
    ++requests;
    const std::string n = std::to_string(requests);
    return "<title>无尽_相册</title>imgarr[len]={pname:\"a" + n + "\",pnum:\"1\",purl:\"/u/album/a" + n +
           "\",};psrc:\"http://p.emu/abpic/item/" + n + ".jpg\",pname:\"p" + n +
           "\",};<a href=\"x\">[下一页]</a>";
  }
  // Also numbers the pages, so setting it back to 0 makes the next walk start again at 1.
  int requests = 0;
};

TEST(BaiduBound, WalksStopAfterFiveHundredPages) {
  MemoryWindow port;
  test::TempFolder folder;
  AppState state(port, port);
  state.ConfigPath.Set(folder.File("config.ini"));
  EndlessBaidu fetcher;
  state.Pages = &fetcher;
  // ReadAlbumList takes the kind and the user from the window's controls. The box is filled from
  // the same list that KindIndexOfKey searches, so the index found matches the item's position.
  for (const SourceDescriptor& kind : KindsOf(state)) port.AddItem(Control::组合框_相册类型, kind.displayName);
  port.SetSelectedIndex(Control::组合框_相册类型, KindIndexOfKey(KindsOf(state), "baidu"));
  port.SetText(Control::组合框_用户名, "u");

  ReadAlbumList(state);
  EXPECT_EQ(fetcher.requests, kMaxWalkPages);
  EXPECT_EQ(state.Albums.RowCount(), kMaxWalkPages);
  // The 500 is spelled out in these log texts, so a change of kMaxWalkPages has to be made here
  // too.
  EXPECT_EQ(port.LogLines(),
            (Lines{"正在打开baidu相册...", "已读取500页，不再翻页...", "读取完成：共有500个目录..."}));

  // The dispatcher's page counts as the album's first.
  fetcher.requests = 0;
  ClearPhotoList(state);
  ReadPhotoList(state, 0);
  ReportPhotoListDone(state);
  EXPECT_EQ(fetcher.requests, kMaxWalkPages);
  EXPECT_EQ(state.Photos.RowCount(), kMaxWalkPages);
  // The fetcher's address had /abpic/item/; the reader turned it into /pic/item/. It is picture 1
  // because the counter was reset before this walk.
  EXPECT_EQ(state.Photos.Address(0), "http://p.emu/pic/item/1.jpg");
  EXPECT_EQ(port.LogLines().back(), "读取完成：共有500张图片...");
  EXPECT_EQ(port.LogLines()[port.LogLines().size() - 2], "已读取500页，不再翻页...");
}

// The album's next-page test wants the link after the first byte; the index test does not.
TEST(BaiduLinkTest, AlbumLinkAtTheVeryFirstByteDoesNotCount) {
  MemoryWindow port;
  AppState state(port, port);
  EndlessBaidu fetcher;
  state.Pages = &fetcher;
  // The reader is called directly here, without the window's controls, so the user is set by hand.
  state.CurrentUser.Set("u");
  struct Case {
    std::string firstPage;
    int requests;
  };
  // The first case has the link at offset 0 and asks for nothing. One leading space moves it to
  // offset 1 and the walk runs to its limit: 500 pages less the one already in hand, 499 requests.
  // The third case has the words without the surrounding tag ends, so it is no link.
  for (const Case& c : {Case{">[下一页]</a>", 0}, Case{" >[下一页]</a>", kMaxWalkPages - 1}, Case{"[下一页]", 0}}) {
    fetcher.requests = 0;
    StateSink sink(state);
    ReadPhotoListBaidu(ContextOf(state), c.firstPage, "", "a", sink);
    EXPECT_EQ(fetcher.requests, c.requests) << c.firstPage;
  }
}

}  // namespace
}  // namespace moque
