// The Yupoo API readers end to end: findByUsername, getList, the dispatcher's getPhotos and
// one getSizes call per picture, against the emulator's XML answers.
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "sources/source_yupoo.h"
#include "support/emulated_reading.h"
#include "support/page_function.h"

namespace moque {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

class ReadingYupoo : public ::testing::Test {
 protected:
  test::EmulatedReading run;
  const std::string host = run.state->Services.yupooApiHost;
  std::string Call(const std::string& method, const std::string& parameter) const {
    return "/api/rest/?method=" + method + "&api_key=" + run.state->Services.yupooApiKey + "&" + parameter;
  }
};

TEST_F(ReadingYupoo, AlbumListComesFromTheUserIdOfTheFirstAnswer) {
  run.ReadAlbums("alice", "yupoo");
  // Titles are converted from UTF-8; entities stay as they are; the id is the address.
  EXPECT_EQ(run.AlbumRows(), (Rows{
                                 {"旅行 2009", "3", "10001"},
                                 {"猫 &amp; 狗", "12", "10002"},
                                 {"空相册", "0", "10003"},
                             }));
  EXPECT_EQ(run.state->OwnerName.Get(), "爱丽丝");
  EXPECT_EQ(run.port.StatusPart(1), "爱丽丝");
  EXPECT_EQ(run.Targets(host), (Lines{Call("yupoo.people.findByUsername", "username=alice"),
                                      Call("yupoo.albums.getList", "user_id=8813")}));
  EXPECT_EQ(run.port.LogLines(), (Lines{"正在打开yupoo相册...", "读取完成：共有3个目录..."}));
  EXPECT_TRUE(run.port.ProgressHistory().empty());
}

TEST_F(ReadingYupoo, PhotoListAsksForEveryPicturesSizesAndKeepsTheLast) {
  run.ReadAlbums("alice", "yupoo");
  run.emulator.ClearRequests();
  run.ReadAlbum(0);
  EXPECT_EQ(run.PhotoRows(), (Rows{
                                 // the numbered picture host comes out as the plain one
                                 {"西湖日落", "旅行 2009", "http://pic.yupoo.emu/alice/ab01.jpg"},
                                 // a differently-cased host is left alone
                                 {"", "旅行 2009", "http://PIC0.yupoo.emu/alice/ab02.jpg"},
                                 // an answer without any size gives the empty address
                                 {"Suzhou 园林", "旅行 2009", ""},
                             }));
  EXPECT_EQ(run.Targets(host), (Lines{Call("yupoo.albums.getPhotos", "album_id=10001"),
                                      Call("yupoo.photos.getSizes", "photo_id=ab01"),
                                      Call("yupoo.photos.getSizes", "photo_id=ab02"),
                                      Call("yupoo.photos.getSizes", "photo_id=ab03")}));
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{25, 50, 75, 0}));
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：共有3张图片...");

  // Only a host right after the scheme is rewritten.
  run.ReadAlbum(1);
  EXPECT_EQ(run.PhotoRows(), (Rows{{"小猫", "猫 &amp; 狗", "http://static.yupoo.emu/mirror/pic0.yupoo.emu/alice/cd01.jpg"},
                                   {"小狗", "猫 &amp; 狗", "http://pic.yupoo.emu/alice/cd02.jpg"}}));
}

TEST_F(ReadingYupoo, EmptyAlbumListsNothingAndResetsTheProgress) {
  run.ReadAlbums("alice", "yupoo");
  run.ReadAlbum(2);
  EXPECT_TRUE(run.PhotoRows().empty());
  EXPECT_EQ(run.port.ProgressHistory(), (std::vector<int>{0}));
}

TEST_F(ReadingYupoo, UnknownUserOrWrongKeyGivesAnEmptyList) {
  run.state->OwnerName.Set("earlier owner");
  run.ReadAlbums("nobody", "yupoo");
  EXPECT_TRUE(run.AlbumRows().empty());
  EXPECT_EQ(run.state->OwnerName.Get(), "");
  // The empty user id still goes to getList.
  EXPECT_EQ(run.Targets(host), (Lines{Call("yupoo.people.findByUsername", "username=nobody"),
                                      Call("yupoo.albums.getList", "user_id=")}));
  EXPECT_EQ(run.port.LogLines().back(), "读取完成：无目录或读取错误...");

  // The key comes from the services configuration.
  run.emulator.ClearRequests();
  run.state->Services.yupooApiKey = "00000000000000000000000000000000";
  run.ReadAlbums("alice", "yupoo");
  EXPECT_TRUE(run.AlbumRows().empty());
  ASSERT_FALSE(run.Targets(host).empty());
  EXPECT_NE(run.Targets(host)[0].find("api_key=00000000000000000000000000000000&"), std::string::npos);
}

TEST(YupooUserId, RunsOnOverFurtherAttributesUpToTheClosingBracket) {
  MemoryWindow port;
  AppState state(port, port, ServiceConfig::Defaults());
  test::PageFunction fetcher([](const std::string&) { return std::string("<rsp stat=\"ok\"></rsp>"); });
  state.Pages = &fetcher;
  state.CurrentUser.Set("bob");
  StateSink sink(state);
  ReadAlbumListYupoo(ContextOf(state),
                     "<rsp stat=\"ok\"><user id=\"9001\" nsid=\"x1\"><nickname>bob</nickname></user></rsp>", sink);
  ASSERT_EQ(fetcher.addresses.size(), 1u);
  EXPECT_NE(fetcher.addresses[0].find("yupoo.albums.getList&api_key=" + state.Services.yupooApiKey +
                                      "&user_id=9001\" nsid=\"x1"),
            std::string::npos);
  EXPECT_EQ(state.OwnerName.Get(), "bob");
}

}  // namespace
}  // namespace moque
