// The window's downloads and the download archive: what a download records, and what the
// check box "只下载新图片" leaves out and how it numbers the rest.
#include "app/list_reading.h"
#include "app/settings.h"
#include "engine_fixture.h"

namespace moque::test {
namespace {

class WindowArchiveTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    state.CurrentSourceKey.Set("sohu");
    downloads.ArchivePath = (temp.Path() / "archive.sqlite3").string();
    state.ConfigPath.Set((temp.Path() / "config.ini").string());
  }
  void Download() {
    ASSERT_TRUE(StartDownload(downloads));
    ASSERT_TRUE(WaitIdle());
  }
};

TEST_F(WindowArchiveTest, NewOnlySkipsWhatWasDownloadedAndNumbersTheNewAfterTheRest) {
  AddPictures(3);
  Download();
  EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"00001.jpg", "00002.jpg", "00003.jpg"}));
  const int requestsBefore = server.TotalRequests();

  // Two pictures are added at the front of the album.
  ClearPhotoList(state);
  AddPhotoRow(state, "new", "Trip", server.Url("/p/new0.jpg"));
  AddPhotoRow(state, "new", "Trip", server.Url("/p/new1.jpg"));
  AddPictures(3);
  port.SetNewOnly(true);
  Download();
  EXPECT_EQ(server.TotalRequests() - requestsBefore, 2);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"√", "√", "跳过", "跳过", "跳过"}));
  EXPECT_EQ(AlbumFiles(),
            (std::vector<std::string>{"00001.jpg", "00002.jpg", "00003.jpg", "00004.jpg", "00005.jpg"}));
  EXPECT_EQ(ReadWholeFile(AlbumFile("00004.jpg")), PictureServer::Body("/p/new0.jpg", 2000));

  // The check box is remembered.
  OnNewOnlyToggled(state);
  port.SetNewOnly(false);
  LoadSettings(state);
  EXPECT_TRUE(port.NewOnly());
}

}  // namespace
}  // namespace moque::test
