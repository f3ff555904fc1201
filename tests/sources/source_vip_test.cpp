// The Yupoo VIP readers end to end: the album index, the thumbnail walk over next-page links
// and one zoom page per picture, against the emulator's UTF-8 fixture pages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include "state/app_state.h"
#include "sources/source_vip.h"
#include "support/emulated_reading.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// Two hosts take part: the index and the following thumbnail pages come from host, the first
// thumbnail page and the zoom pages from albumHost. Both are read from run.state, so run has to be
// declared before them.
class ReadingVip : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  const std::string host = run.state->Services.vipHost;
  const std::string albumHost = run.state->Services.vipAlbumHost;
  // Static, so the emulator handler further down can call it from a lambda that captures nothing.
  static std::string Zoom(const std::string& id) { return "/photos/xiaohong/" + id + "/zoom/"; }
  static std::string Picture(const std::string& id) { return "http://pic.yupoo.emu/xiaohong/" + id + ".jpg"; }
};

TEST_F(ReadingVip, AlbumListTurnsEverySetsBlockIntoAThumbnailAddress) {
  run.ReadAlbums("xiaohong", "VIPyupoo");
  const std::string albums = "http://" + albumHost + "/photos/xiaohong/albums/";
  // The header block before the first album has a title too: it never makes a row.
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"春游", "5", albums + "501/?style=thumbnail"},
                                 {"毕业 &amp; 留念", "2", albums + "502/?style=thumbnail"},
                                 {"循环", "3", albums + "503/?style=thumbnail"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "小红");
  EXPECT_EQ(run.port.StatusPart(1), "小红");
  EXPECT_EQ(run.Targets(host), (Lines{"/photos/xiaohong/albums/"}));
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开VIPyupoo相册...", "读取完成：共有3个目录..."}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());
}

TEST_F(ReadingVip, PhotoListWalksThreeThumbnailPagesSkippingThePreviousLinks) {
  run.ReadAlbums("xiaohong", "VIPyupoo");
  run.emulator.ClearRequests();
  run.ReadAlbum(0);
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"桃花", "春游", Picture("50101")},
                                 {"", "春游", Picture("50102")},
                                 {"野餐 \"午后\"", "春游", Picture("50103")},
                                 {"放风筝", "春游", Picture("50104")},
                                 {"回家", "春游", Picture("50105")},
                             }));
  // The first page from the album host (the dispatcher), two following pages from the VIP
  // host, then one zoom page per picture.
  EXPECT_EQ(run.Targets(host), (Lines{"/photos/xiaohong/albums/501/?page=2&style=thumbnail",
                                      "/photos/xiaohong/albums/501/?page=3&style=thumbnail"}));
  EXPECT_EQ(run.Targets(albumHost), (Lines{"/photos/xiaohong/albums/501/?style=thumbnail", Zoom("50101"),
                                           Zoom("50102"), Zoom("50103"), Zoom("50104"), Zoom("50105")}));
  // Five pictures are counted against six steps: picture i reports i * 100 / 6 in whole numbers,
  // 16 for the first and 83 for the fifth, and a 0 follows at the end.
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{16, 33, 50, 66, 83, 0}));
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有5张图片...");
}

TEST_F(ReadingVip, SinglePageAlbumWithoutCustomImagesGivesEmptyAddresses) {
  run.ReadAlbums("xiaohong", "VIPyupoo");
  // One zoom page answers with an empty body every time.
  run.emulator.AddHandler([](const emulator::SeenRequest& request, httplib::Response& response) {
    // Only this one zoom page is taken over; returning false leaves other requests to the
    // emulator's usual answers.
    if (request.target != Zoom("50202")) return false;
    response.status = 200;
    response.set_content("", "text/html");
    return true;
  });
  run.emulator.ClearRequests();
  run.ReadAlbum(1);
  // A picture without an address keeps its row. 50201 gets there after a single request, 50202
  // only after its repeated empty answers.
  EXPECT_EQ(run.PhotoRows(), (Rows{{"合影", "毕业 &amp; 留念", ""}, {"学士服", "毕业 &amp; 留念", ""}}));
  // No next-page link: no further thumbnail page. The empty zoom page is asked for three times.
  EXPECT_TRUE(run.Targets(host).empty());
  EXPECT_EQ(run.Targets(albumHost), (Lines{"/photos/xiaohong/albums/502/?style=thumbnail", Zoom("50201"),
                                           Zoom("50202"), Zoom("50202"), Zoom("50202")}));
}

// The next link of page 2 leads to page 2 again. The address alone does not end the walk, so it is
// requested twice; the second copy is logged as page 3 and adds no rows, which leaves three
// pictures.
TEST_F(ReadingVip, NextLinkToTheSamePageEndsTheWalk) {
  run.ReadAlbums("xiaohong", "VIPyupoo");
  run.emulator.ClearRequests();
  run.ReadAlbum(2);
  EXPECT_EQ(run.PhotoRows(), (Rows{{"一", "循环", Picture("50301")},
                                   {"二", "循环", Picture("50302")},
                                   {"三", "循环", Picture("50303")}}));
  EXPECT_EQ(run.Targets(host), (Lines{"/photos/xiaohong/albums/503/?page=2&style=thumbnail",
                                      "/photos/xiaohong/albums/503/?page=2&style=thumbnail"}));
  const Lines log = run.port.LogLines();
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"正在读取 [循环]...", "第3页与上一页相同，不再翻页...", "读取完成：共有3张图片..."}));
}

TEST_F(ReadingVip, UnknownUserGivesAnEmptyList) {
  // Set beforehand so that the empty name checked below proves a reset, not just a value that was
  // never filled.
  run.state->OwnerName.Set("earlier owner");
  run.ReadAlbums("nobody", "VIPyupoo");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开VIPyupoo相册...", "读取完成：无目录或读取错误..."}));
  EXPECT_EQ(run.emulator.Requests().size(), 1u);
}

// Thumbnail pages that always link to one more page, and zoom pages, counted apart.
class EndlessAlbum : public PageFetcher {
 public:
  std::string RequestText(const std::string& address) override {
    ++pageRequests;
    // The page number is whatever follows the last equals sign: an address ending in ?p=2 gives
    // Page(2), which links to p=3.
    return Page(std::atoi(address.c_str() + address.rfind('=') + 1));
  }
  std::string Fetch(const std::string& address) override {
    ++zoomRequests;
    return GbkToUtf8("<strong>自定义</strong></li><li><img src=\"http://p/" + address + "\" /><li><h5>外链代码</h5></li>");
  }
  // Page k holds one thumbnail, thumb_k, and a link to page k + 1, so pages, pictures and zoom
  // requests can be checked against each other.
  static std::string Page(int k) {
    return GbkToUtf8("<td class=\"AlbumPhotos\"><a class=\"lightbox lb[album] ListPhoto\" title=\"t\" c><img id=\"thumb_" +
                     std::to_string(k) + "\"></a></td><!-- END CONTENT --><table><tr><td><a class=\"nextprev\" href=\"/a/?p=" +
                     std::to_string(k + 1) + "\">下一页</a></td></tr></table>");
  }
  int pageRequests = 0;
  int zoomRequests = 0;
};

// Calls the reader directly, with page 1 handed over as text instead of fetched. That leaves 499
// requests for pages 2 to 500, while each of the 500 pictures costs one zoom request. Going past
// the dispatcher also means no opening or closing line in the log, only the one about the bound.
TEST(BoundsVip, ThumbnailWalkStopsAfterFiveHundredPages) {
  MemoryWindow port;
  AppState state(port, port, ServiceConfig::Defaults());
  EndlessAlbum fetcher;
  state.Pages = &fetcher;
  state.CurrentUser.Set("u");
  StateSink sink(state);
  ReadPhotoListVip(ContextOf(state), EndlessAlbum::Page(1), "", "album", sink);
  EXPECT_EQ(fetcher.pageRequests, 499);
  EXPECT_EQ(fetcher.zoomRequests, 500);
  EXPECT_EQ(state.Photos.RowCount(), 500);
  EXPECT_EQ(state.Photos.Address(499), "http://p/http://" + state.Services.vipAlbumHost + "/photos/u/500/zoom/");
  EXPECT_EQ(port.LogLines(), (Lines{"已读取500页，不再翻页..."}));
}

}  // namespace
}  // namespace moque
