// The 51 readers end to end (dispatcher, HTTP layer, emulator fixture pages), plus the page
// bounds with a fake fetcher where hundreds of pages would be needed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "state/app_state.h"
#include "sources/source_51.h"
#include "support/emulated_reading.h"
#include "support/page_function.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

class Reading51 : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  const std::string host = run.state->Services.home51;
  static std::string Data(const std::string& user, const std::string& gid, int page) {
    return "/?u=" + user + "&c=photo&a=getdata&gid=" + gid + "&total=0&page=" + std::to_string(page);
  }
};

TEST_F(Reading51, NewerLayoutReadsTheDataFileAndDecodesNames) {
  run.ReadAlbums("xiaoming", "51");
  // The user block before the first entry has a name too: it never makes a row.
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"旅行", "7", "1001"},
                                 {"私密", "4", "1002"},
                                 {"Family 2009", "2", "1003"},
                                 {"空相册", "0", "1004"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "小明");
  EXPECT_EQ(run.port.StatusPart(1), "小明");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开51相册...", "读取完成：共有4个目录..."}));
  EXPECT_EQ(run.Targets(host), (Lines{"/xiaoming/photo/", "/data/photo/xiaoming/albums.js?v=20100305"}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());
}

TEST_F(Reading51, PhotoListWalksTheDataPagesTheFirstCallAnnounces) {
  run.ReadAlbums("xiaoming", "51");
  run.emulator.ClearRequests();
  run.ReadAlbum(0);

  const std::string pics = "http://pic.51.emu/photo/xiaoming/1001/";
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"西湖", "旅行", pics + "30001.jpg"},
                                 {"灵隐寺", "旅行", pics + "30002.jpg"},
                                 {"暂无", "旅行", pics + "30003.jpg"},
                                 {"雷峰塔", "旅行", pics + "30004.jpg"},
                                 {"Sunset 夕阳", "旅行", pics + "30005.jpg"},
                                 {"暂无", "旅行", pics + "30006.jpg"},
                                 {"回家", "旅行", pics + "30007.jpg"},
                             }));
  // The album id is no address: the dispatcher fetches nothing, the reader pages 0 to 3.
  EXPECT_EQ(run.Targets(host), (Lines{Data("xiaoming", "1001", 0), Data("xiaoming", "1001", 1),
                                      Data("xiaoming", "1001", 2), Data("xiaoming", "1001", 3)}));
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{33, 66, 100, 0}));
  const Lines log = run.port.LogLines();
  EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"正在读取 [旅行]...", "读取完成：共有7张图片..."}));
}

TEST_F(Reading51, PasswordAlbumIsRefusedAndAnEmptyOneListsNothing) {
  run.ReadAlbums("xiaoming", "51");
  run.emulator.ClearRequests();
  run.ReadAlbum(1);
  EXPECT_TRUE(run.PhotoRows().empty());
  Lines log = run.port.LogLines();
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"正在读取 [私密]...", "相册有密码无法下载!", "读取完成：共有0张图片..."}));
  EXPECT_EQ(run.Targets(host), (Lines{Data("xiaoming", "1002", 0)}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());

  // pages 0: no data page is asked for, only the progress is reset.
  run.emulator.ClearRequests();
  run.ReadAlbum(3);
  EXPECT_TRUE(run.PhotoRows().empty());
  EXPECT_EQ(run.Targets(host), (Lines{Data("xiaoming", "1004", 0)}));
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{0}));
}

TEST_F(Reading51, OlderLayoutGathersCataloguePagesUntilTheMtvEntry) {
  run.ReadAlbums("laowang", "51");
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"我的大学", "12", "2001"},
                                 {"小狗旺财", "3", "2002"},
                                 {"2008 北京", "45", "2003"},
                                 {"老照片", "8", "2004"},
                                 {"风景", "6", "2005"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "老王");
  // The pagination total is the last segment of every catalogue address.
  EXPECT_EQ(run.Targets(host), (Lines{"/laowang/photo/", "/laowang/photo/index/2/5", "/laowang/photo/index/3/5"}));
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开51相册...", "读取完成：共有5个目录..."}));

  run.emulator.ClearRequests();
  run.ReadAlbum(1);
  const std::string pics = "http://pic.51.emu/photo/laowang/2002/";
  EXPECT_EQ(run.PhotoRows(), (Rows{{"旺财睡觉", "小狗旺财", pics + "40001.jpg"},
                                   {"旺财吃饭", "小狗旺财", pics + "40002.jpg"},
                                   {"旺财洗澡", "小狗旺财", pics + "40003.jpg"}}));
  EXPECT_EQ(run.Targets(host), (Lines{Data("laowang", "2002", 0), Data("laowang", "2002", 1)}));
}

TEST_F(Reading51, CatalogueWalkEndsAtTheMtvEntryOrAtAPageThatAddsNothing) {
  // The first page already holds the MTV entry: no further request.
  run.ReadAlbums("laoli", "51");
  EXPECT_EQ(run.AlbumRows(), (Rows{{"钓鱼", "5", "2101"}}));
  EXPECT_EQ(run.Targets(host), (Lines{"/laoli/photo/"}));

  // Page 2 is an error page without a catalogue: the walk stops and says so; with no MTV
  // entry in the catalogue its last album is read as well.
  run.emulator.ClearRequests();
  run.ReadAlbums("zhaoliu", "51");
  EXPECT_EQ(run.AlbumRows(), (Rows{{"春节", "20", "2201"}, {"同学会", "31", "2202"}}));
  EXPECT_EQ(run.Targets(host), (Lines{"/zhaoliu/photo/", "/zhaoliu/photo/index/2/9"}));
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有2个目录...");
  Lines log = run.port.LogLines();
  EXPECT_EQ(log[log.size() - 2], "第2页没有目录，不再翻页...");
}

TEST_F(Reading51, UnknownUserEndsAfterTheRepeatedErrorPage) {
  run.state->OwnerName.Set("earlier owner");
  run.ReadAlbums("nobody", "51");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  EXPECT_EQ(run.Targets(host), (Lines{"/nobody/photo/", "/nobody/photo/index/2/"}));
  EXPECT_EQ(run.port.LogLines(),
            (Lines{"正在打开51相册...", "第2页与上一页相同，不再翻页...", "读取完成：无目录或读取错误..."}));
}

std::string CataloguePage(int k) {
  std::string id = std::to_string(3000 + k);
  return "<span class=\"pagination_txt\">共9999个</span><table class=\"photo_catalog_list\"><tr><td>"
         "<div class=\"a\"><a href=\"/u/photo/group/" + id + "\">x</a><p><a href=\"/u/photo/group/" + id + "\">n" +
         std::to_string(k) + "</a></p><p>(共1张)</p></div></td></tr></table>";
}

TEST(Bounds51, CatalogueWalkStopsAfterFiveHundredPages) {
  MemoryWindow port;
  AppState state(port, port, ServiceConfig::Defaults());
  test::PageFunction fetcher([](const std::string& address) {
    // Every page brings a new album and never the MTV entry.
    size_t index = address.find("/index/");
    return CataloguePage(index == std::string::npos ? 1 : std::atoi(address.c_str() + index + 7));
  });
  state.Pages = &fetcher;
  state.CurrentUser.Set("u");
  StateSink sink(state);
  ReadAlbumList51(ContextOf(state), CataloguePage(1), sink);
  EXPECT_EQ(fetcher.addresses.size(), 499u);  // the first page was in hand
  EXPECT_EQ(fetcher.addresses.back(), "http://" + state.Services.home51 + "/u/photo/index/500/9999");
  EXPECT_EQ(state.Albums.RowCount(), 500);
  EXPECT_EQ(state.Albums.Cell(499, 1), "n500");
  EXPECT_EQ(port.LogLines(), (Lines{"已读取500页，不再翻页..."}));
}

TEST(Bounds51, DataWalkStopsWhenTheServiceIgnoresThePageNumber) {
  MemoryWindow port;
  AppState state(port, port, ServiceConfig::Defaults());
  // A huge page count and the same page whatever the number.
  test::PageFunction fetcher([](const std::string&) {
    return std::string("{\"_putpass\":\"0\",\"pages\":\"2000000000\",\"data\":[{\"id\":\"1\",\"title\":\"t\","
                       "\"big\":\"http:\\/\\/p\\/1.jpg\",\"x\":\"\"}],\"album_photo_num\":\"1\"}");
  });
  state.Pages = &fetcher;
  state.CurrentUser.Set("u");
  StateSink sink(state);
  ReadPhotoList51(ContextOf(state), "oo", "7", "album", sink);
  // Page 0, page 1 (which may equal page 0), page 2 repeating page 1.
  EXPECT_EQ(fetcher.addresses.size(), 3u);
  EXPECT_EQ(state.Photos.RowCount(), 1);
  EXPECT_EQ(state.Photos.Address(0), "http://p/1.jpg");
  EXPECT_EQ(port.LogLines(), (Lines{"第2页与上一页相同，不再翻页..."}));
  EXPECT_EQ(port.ProgressPosition(), 0);
}

}  // namespace
}  // namespace moque
