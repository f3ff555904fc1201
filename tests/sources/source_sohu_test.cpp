// The Sohu readers end to end: dispatcher, HTTP layer and the emulator's fixture pages.
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "sources/page_walk.h"
#include "app/list_reading.h"
#include "support/emulated_reading.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// The expected addresses follow the services configuration: host is read from run.state, so run
// has to stay declared above it.
class SohuReading : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  const std::string host = run.state->Services.sohuHost;
  // Ends at the bare parameter: the first request is this string as it is, later ones have the
  // page number appended.
  const std::string list = "/setlist.jhtml?method=list&userId=aming&pageNo=";
};

TEST_F(SohuReading, SetListIsWalkedWithPageNumbersTwoAndThree) {
  run.ReadAlbums("aming", "sohu");

  // The first page goes with an empty number; the last one shows the link as plain text.
  EXPECT_EQ(run.Targets(host), (Lines{list, list + "2", list + "3"}));
  const std::string sets = "http://" + host + "/setphotos-";
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"西湖游记", "3", sets + "3158811.html"},
                                 {"乌镇", "2", sets + "3158812.html"},
                                 {"家", "", sets + "3158813.html"},
                                 {"毕业旅行", "1", sets + "3158814.html"},
                                 {"美食", "2", sets + "3158815.html"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "阿明");
  EXPECT_EQ(run.port.StatusPart(1), "阿明");
  // Six elements for five covers: i * 100 / 6, then back to 0.
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{16, 33, 50, 66, 83, 0}));
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开sohu相册...", "读取完成：共有5个目录..."}));
}

// ReadAlbum takes a row of the album list, so ReadAlbums must run first. Clearing the requests in
// between leaves only those of the photo reading to compare.
TEST_F(SohuReading, PhotoListComesFromTheViewerPageOfTheSetId) {
  run.ReadAlbums("aming", "sohu");
  run.emulator.ClearRequests();

  run.ReadAlbum(0);
  // The id is the first one after a comma: the blog's own id opens its object and is skipped.
  EXPECT_EQ(run.Targets(host), (Lines{"/setphotos-3158811.html", "/photoview-3158811-aming.html"}));
  const std::string pics = "http://s2.sohu.emu/ps/aming/middle/";
  // The "uploadTime" of the page's other script is outside the picture list.
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"断桥残雪", "西湖游记", pics + "2000101.jpg"},
                                 {"苏堤春晓三潭印月", "西湖游记", pics + "2000102.jpg"},
                                 {"", "西湖游记", pics + "2000103.jpg"},
                             }));
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有3张图片...");
  EXPECT_EQ(run.port.ProgressHistory().back(), 0);
}

// Row 2 is the set 3158813. Finding no id does not stop the reader: the viewer address is still
// built, with nothing between its two dashes, and the answer yields no rows.
TEST_F(SohuReading, SetPageWithoutIdAsksForTheViewerWithAnEmptyId) {
  run.ReadAlbums("aming", "sohu");
  run.emulator.ClearRequests();
  run.ReadAlbum(2);
  EXPECT_EQ(run.Targets(host), (Lines{"/setphotos-3158813.html", "/photoview--aming.html"}));
  EXPECT_TRUE(run.PhotoRows().empty());
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有0张图片...");
}

TEST_F(SohuReading, UnknownUserGivesAnEmptyListAndNoOwner) {
  run.ReadAlbums("nobody", "sohu");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开sohu相册...", "读取完成：无目录或读取错误..."}));
  EXPECT_EQ(run.Targets(host), (Lines{"/setlist.jhtml?method=list&userId=nobody&pageNo="}));
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{0}));
}

// A service that always shows the link, with a new page every time, or the same page.
class EndlessSohu : public PageFetcher {
 public:
  explicit EndlessSohu(bool same) : same_(same) {}
  std::string RequestText(const std::string& address) override {
    addresses.push_back(address);
    // The address is stored before the number is taken, so the first page is number 1 and each
    // request gives another body. With same_ set, the bodies are identical.
    const std::string n = same_ ? "1" : std::to_string(addresses.size());
    // One cover and one next link per page, so the row count tells how many different pages were
    // taken in.
    return "<div class=\"albumCover\"><i><a href='s" + n + ".html' x><a title='相册" + n +
           "'></a><span class=\"count\">(1)</span><a href='p'>下一页</a>";
  }
  std::vector<std::string> addresses;

 private:
  bool same_;
};

class SohuBound : public ::testing::Test {
 protected:
  // state is built on port, so port must be declared before it. The body sets up the window for
  // ReadAlbumList: the kind list is filled first, because the index selected next refers to its
  // items, then the user name is entered. The settings path points into the temporary folder.
  SohuBound() : state(port, port) {
    state.ConfigPath.Set(folder.File("config.ini"));
    for (const SourceDescriptor& kind : KindsOf(state)) port.AddItem(Control::组合框_相册类型, kind.displayName);
    port.SetSelectedIndex(Control::组合框_相册类型, KindIndexOfKey(KindsOf(state), "sohu"));
    port.SetText(Control::组合框_用户名, "u");
  }
  MemoryWindow port;
  test::TempFolder folder;
  AppState state;
};

// The first request has an empty number but counts as page 1, so the 500th carries pageNo=500.
// Reaching the bound keeps the rows read so far, one for each page.
TEST_F(SohuBound, EndlessListStopsAfterFiveHundredPages) {
  EndlessSohu fetcher(false);
  state.Pages = &fetcher;
  ReadAlbumList(state);
  ASSERT_EQ(fetcher.addresses.size(), static_cast<size_t>(kMaxWalkPages));
  EXPECT_EQ(fetcher.addresses.back(), "http://" + state.Services.sohuHost +
                                          "/setlist.jhtml?method=list&userId=u&pageNo=500");
  EXPECT_EQ(state.Albums.RowCount(), kMaxWalkPages);
  EXPECT_EQ(port.LogLines(), (Lines{"正在打开sohu相册...", "已读取500页，不再翻页...", "读取完成：共有500个目录..."}));
}

// It takes the second request to notice the repetition: its body equals the first, so it adds no
// row and no third page is asked for.
TEST_F(SohuBound, RepeatedListPageEndsTheWalk) {
  EndlessSohu fetcher(true);
  state.Pages = &fetcher;
  ReadAlbumList(state);
  EXPECT_EQ(fetcher.addresses.size(), 2u);
  EXPECT_EQ(state.Albums.RowCount(), 1);
  EXPECT_EQ(port.LogLines(), (Lines{"正在打开sohu相册...", "第2页与上一页相同，不再翻页...", "读取完成：共有1个目录..."}));
}

}  // namespace
}  // namespace moque
