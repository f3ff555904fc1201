/*
 * Checks that pictures handed to aria2 land in the same folders and under the same names as a
 * download would give them. HandOffPictures turns picture jobs and run options into a list of
 * FarmPicture entries, which the first two tests compare directly. The last test sends such a list
 * through SendToThunder to a running daemon, which fetches from a local picture server, and then
 * compares the files on disk.
 */
#include "export/handoff_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "download/picture_server.h"
#include "export/aria2_handoff.h"
#include "state/app_state.h"
#include "state/memory_window.h"
#include "support/aria2_daemon.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque {
namespace {

namespace fs = std::filesystem;

// The save folder goes in as GBK, so the tests turn a resulting folder back with GbkToUtf8 before
// comparing it. The fixed user folder puts "alice" between the root and the album in each expected
// path.
download::RunOptions Options(const std::string& folder, NameMode mode) {
  download::RunOptions options;
  options.saveFolder = Utf8ToGbk(folder);
  options.userFolder = "alice";
  options.nameMode = mode;
  return options;
}

TEST(HandOffPictures, EachPictureGetsTheFolderAndNameADownloadWouldGiveIt) {
  const test::TempFolder folder;
  const std::string root = folder.Path().string();
  struct Case {
    const char* name;
    NameMode mode;
    bool fromPath;
    std::string title, address;
    // A title equal to the decoded last part of the address keeps its single extension: "photo
    // 1.JPG" matches photo%201.JPG. 风景 has no extension and takes .jpg from the address. The query
    // ?size=big does not reach the name.
    std::string file;
  } cases[] = {
      {"a title that is the file's name", NameMode::Title, true, "a.jpg", "http://pic.emu/x/a.jpg", "a.jpg"},
      {"the same in capitals", NameMode::Title, true, "photo 1.JPG", "http://pic.emu/x/photo%201.JPG", "photo 1.JPG"},
      {"a title of its own", NameMode::Title, false, "风景", "http://pic.emu/x/1.jpg", "风景.jpg"},
      {"by file name", NameMode::FileName, true, "t", "http://pic.emu/x/waves.JPEG?size=big", "waves.JPEG"},
      {"by number", NameMode::Sequence, false, "t", "http://pic.emu/x/9.png", "00001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    download::RunOptions options = Options(root, c.mode);
    options.namesFromPath = c.fromPath;
    const std::vector<FarmPicture> pictures =
        HandOffPictures({{0, "相册", c.title, c.address, ""}}, options, "", "");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(GbkToUtf8(pictures[0].folder), root + reinterpret_cast<const char*>(u8"/alice/相册"));
    EXPECT_EQ(pictures[0].name, c.file);
  }
}

TEST(HandOffPictures, NewOnlyLeavesOutTheArchivedAndNumbersAfterTheAlbumsLast) {
  const test::TempFolder folder;
  download::RunOptions options = Options(folder.Path().string(), NameMode::Sequence);
  options.continueNumbers = true;
  fs::create_directories(folder.Path() / "alice" / "a");
  // The highest number in album a is 7, so its next picture gets 00008. Album b has no folder yet
  // and starts at 00001.
  std::ofstream(folder.Path() / "alice" / "a" / "p-00007.jpg") << "x";
  std::vector<download::PictureJob> jobs = {{0, "a", "t0", "http://pic.emu/0.jpg", ""},
                                            {1, "a", "t1", "http://pic.emu/1.jpg", ""},
                                            {2, "b", "t2", "http://pic.emu/2.jpg", "http://pic.emu/page"}};
  // The archived job uses up no number: row 1 gets 00008, not 00009.
  jobs[0].archived = true;
  const std::vector<FarmPicture> pictures = HandOffPictures(jobs, options, "p-", "");
  ASSERT_EQ(pictures.size(), 2u);
  // The row is the job's own, not its position in the shortened list.
  EXPECT_EQ(pictures[0].row, 1);
  EXPECT_EQ(pictures[0].name, "p-00008.jpg");
  EXPECT_EQ(pictures[1].row, 2);
  EXPECT_EQ(pictures[1].name, "p-00001.jpg");
  EXPECT_EQ(pictures[1].referer, "http://pic.emu/page");
  EXPECT_EQ(GbkToUtf8(pictures[1].folder), (folder.Path() / "alice" / "b").string());
}

TEST(HandOffPictures, Aria2SavesEveryPictureWhereADownloadWould) {
  if (!test::Aria2Installed()) GTEST_SKIP() << "aria2c is not installed (tools/setup.sh)";
  const test::TempFolder folder;
  test::PictureServer server;
  test::Aria2Daemon aria2("", folder.Path().string());
  ASSERT_TRUE(aria2.Start());
  const std::string save = (folder.Path() / "save").string();
  download::RunOptions options = Options(save, NameMode::Title);
  options.namesFromPath = true;
  const std::vector<download::PictureJob> jobs = {{0, "一", "a.jpg", server.Url("/x/a.jpg"), ""},
                                                  {1, "一", "b", server.Url("/x/b.JPG"), ""},
                                                  {2, "二", "photo 1.JPG", server.Url("/y/photo%201.JPG"), ""}};
  MemoryWindow port;
  AppState state(port, port);
  // The state holds one row while three pictures are accepted, so what is sent comes from
  // handOff.pictures.
  AddPhotoRow(state, "t", "a", server.Url("/x/a.jpg"));
  HandOffOptions handOff;
  handOff.endpoint = aria2.Endpoint();
  handOff.pictures = HandOffPictures(jobs, options, "", "");
  EXPECT_EQ(SendToThunder(state, handOff).accepted, 3);
  // Acceptance only means the downloads are queued; the folder may be listed once they have ended.
  ASSERT_TRUE(aria2.WaitIdle(20000));
  std::set<std::string> saved;
  for (const auto& entry : fs::recursive_directory_iterator(save))
    if (entry.is_regular_file()) saved.insert(fs::relative(entry.path(), save).string());
  EXPECT_EQ(saved, (std::set<std::string>{reinterpret_cast<const char*>(u8"alice/一/a.jpg"),
                                          reinterpret_cast<const char*>(u8"alice/一/b.JPG"),
                                          reinterpret_cast<const char*>(u8"alice/二/photo 1.JPG")}));
}

}  // namespace
}  // namespace moque
