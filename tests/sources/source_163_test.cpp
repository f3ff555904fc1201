// The 163 readers end to end: the home page on the user's sub-domain, the album-list script,
// the remote call for albums without a script address, and the picture-data scripts.
#include <gtest/gtest.h>

#include "http/http_client.h"
#include "state/app_state.h"
#include "support/emulated_reading.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

class Reading163 : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  const std::string domain = run.state->Services.domain163;
  const std::string callId = run.state->Services.callId163;
  std::string RemoteCall(const std::string& albumId) const {
    return "/photo/zhangsan/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1&batchId=" + callId +
           "&scriptSessionId=" + callId +
           "&c0-id=0&c0-scriptName=AlbumBean&c0-methodName=getAlbumData&c0-param0=string:" + albumId +
           "&c0-param1=string:&c0-param2=string:&c0-param3=string:&c0-param4=boolean:false";
  }
};

TEST_F(Reading163, AlbumListFollowsTheScriptAndAsksTheRemoteCallForMissingAddresses) {
  run.ReadAlbums("zhangsan", "163");
  const std::string scripts = "http://" + domain + "/zhangsan/data/";
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"西湖", "3", scripts + "album_101.js"},
                                 {"家人", "2", scripts + "album_102.js"},
                                 {"旧照片", "4", "103"},  // the remote call knew no script
                                 {"北京 2008", "1", scripts + "album_104.js"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "张三");
  EXPECT_EQ(run.port.StatusPart(1), "张三");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开163相册...", "读取完成：共有4个目录..."}));

  // The home page on the user's own host; the script and one remote call per album without
  // a script address (with the configured call identifier) on the photo domain.
  EXPECT_EQ(run.Targets("zhangsan." + domain), (Lines{"/"}));
  EXPECT_EQ(run.Targets(domain),
            (Lines{"/zhangsan/data/albums.js?t=1273456789", RemoteCall("102"), RemoteCall("103")}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());
}

TEST_F(Reading163, PhotoListRebuildsAddressesOnTheNumberedPictureHosts) {
  run.ReadAlbums("zhangsan", "163");
  run.emulator.ClearRequests();
  run.ReadAlbum(0);
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 {"断桥", "西湖", "http://img12." + domain + "/photo/zhangsan/101/1010001.jpg"},
                                 {"", "西湖", "http://img3." + domain + "/photo/zhangsan/101/1010002.jpg"},
                                 {"苏堤 \"春晓\"", "西湖", "http://img12." + domain + "/photo/zhangsan/101/1010003.jpg"},
                             }));
  // Only the dispatcher's request: the reader fetches nothing and leaves the progress alone.
  EXPECT_EQ(run.Targets(domain), (Lines{"/zhangsan/data/album_101.js"}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有3张图片...");

  // The script address the remote call gave works like one from the entry.
  run.ReadAlbum(1);
  EXPECT_EQ(run.PhotoRows(), (Rows{{"全家福", "家人", "http://img7." + domain + "/photo/zhangsan/102/1020001.jpg"},
                                   {"妈妈", "家人", "http://img7." + domain + "/photo/zhangsan/102/1020002.jpg"}}));
}

TEST_F(Reading163, BareAlbumIdListsNothingAndAnOurlWithoutSlashLosesItsPath) {
  run.ReadAlbums("zhangsan", "163");
  run.emulator.ClearRequests();
  run.ReadAlbum(2);
  EXPECT_TRUE(run.PhotoRows().empty());
  EXPECT_TRUE(run.emulator.Requests().empty());
  const Lines log = run.port.LogLines();
  EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"正在读取 [旧照片]...", "读取完成：共有0张图片..."}));

  run.ReadAlbum(3);
  EXPECT_EQ(run.PhotoRows(), (Rows{{"鸟巢", "北京 2008", "http://img." + domain}}));
}

TEST_F(Reading163, UnknownUserGivesAnEmptyList) {
  run.state->OwnerName.Set("earlier owner");
  const FailureReason failure = run.ReadAlbums("nobody", "163");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开163相册...", "读取完成：无目录或读取错误..."}));
  // The page names no album script, so nothing more is asked of the service, and the reason
  // stays the home page's "not found": no user, rather than a failed reading.
  EXPECT_EQ(run.emulator.Requests().size(), 1u);
  EXPECT_EQ(failure.kind, FailureReason::Kind::HttpStatus);
  EXPECT_EQ(failure.status, 404);
}

}  // namespace
}  // namespace moque
