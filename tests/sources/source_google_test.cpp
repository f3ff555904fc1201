// The Picasa readers end to end: dispatcher, HTTP layer and the emulator's fixture pages.
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "support/emulated_reading.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

class GoogleReading : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  const std::string host = run.state->Services.googleHost;
  const std::string home = "http://" + host + "/kaixin/";
};

TEST_F(GoogleReading, AlbumListComesFromTheScriptBlockWithSlashesUnescaped) {
  run.ReadAlbums("kaixin", "google");

  // The profile object before the block holds title, count and url too: it must not count.
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"北京2008", "3", home + "Beijing2008"},
                                 {"西湖/断桥", "2", home + "XiHu"},
                                 {"家人", "", home + "Family"},
                                 {"空相册", "0", home + "Empty"},
                             }));
  // Everything after the dash, the leading blank included.
  EXPECT_EQ(run.state->OwnerName.Get(), " 开心小猫");
  EXPECT_EQ(run.port.StatusPart(1), " 开心小猫");
  EXPECT_EQ(run.port.StatusPart(3), "4");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开google相册...", "读取完成：共有4个目录..."}));

  const std::vector<std::string> targets = run.Targets(host);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], "/kaixin?showall=true");
  EXPECT_TRUE(run.port.ProgressHistory().empty());
}

TEST_F(GoogleReading, PhotoListTakesUrlAndDescriptionAfterEachSelfLink) {
  run.ReadAlbums("kaixin", "google");
  run.emulator.ClearRequests();

  run.ReadAlbum(0);
  const std::string pics = "http://lh3.ggpht.emu/_kx01/";
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"天安门广场", "北京2008", pics + "SC4a0001/s1600/IMG_0001.JPG"},
                                 {"鸟巢夜景第二行说明", "北京2008", pics + "SC4a0002/s1600/IMG_0002.JPG"},
                                 {"", "北京2008", pics + "SC4a0003/s1600/IMG_0003.JPG"},
                             }));
  // The dispatcher's request is the only one: the reader itself fetches nothing.
  EXPECT_EQ(run.Targets(host), (Lines{"/kaixin/Beijing2008"}));

  // The album column holds the name as a file name; JSON escapes in titles stay as they are.
  run.ReadAlbum(1);
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"断桥残雪", "西湖断桥", "http://lh4.ggpht.emu/_kx02/SC4b0001/s1600/xihu-01.jpg"},
                                 {"雷峰塔\\/夕照", "西湖断桥", "http://lh4.ggpht.emu/_kx02/SC4b0002/s1600/xihu-02.jpg"},
                             }));
  const Lines log = run.port.LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(Lines(log.end() - 4, log.end()), (Lines{"正在读取 [北京2008]...", "读取完成：共有3张图片...",
                                                    "正在读取 [西湖/断桥]...", "读取完成：共有2张图片..."}));
}

TEST_F(GoogleReading, PagesWithoutPicturesGiveNoRows) {
  run.ReadAlbums("kaixin", "google");
  // A private album's page lacks the content marker, though it holds an entry; the empty
  // album has the marker and no entries.
  for (int row : {2, 3}) {
    run.ReadAlbum(row);
    EXPECT_TRUE(run.PhotoRows().empty()) << row;
    EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有0张图片...");
  }
}

TEST_F(GoogleReading, UnknownUserGivesAnEmptyListAndNoOwner) {
  run.state->OwnerName.Set("earlier owner");
  run.ReadAlbums("nobody", "google");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  EXPECT_EQ(run.port.StatusPart(3), "0");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开google相册...", "读取完成：无目录或读取错误..."}));
  EXPECT_EQ(run.Targets(host).size(), 1u);
}

}  // namespace
}  // namespace moque
