/*
 * Saves single pictures through the download engine from a local server, then checks the files on
 * disk, the row's mark, the reported outcome and the number of requests. A test adds photo rows,
 * sets the name mode and duplicate policy in the form and calls SavePicture with a row index, on
 * two threads where transfers have to meet. Rules on the server script the failing, slow or held
 * answers. Names stay claimed for a whole run, so a test that saves a row again under its old name
 * calls NewRun first.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "app/row_state_text.h"
#include "download/internal/unnamed_file.h"
#include "engine_fixture.h"
#include "support/file_size_limit.h"
#include "support/helper_process.h"
#include "support/raw_server.h"

namespace moque::test {
namespace {

using Kind = PictureServer::Kind;

class SavePictureTest : public EngineTest {
 protected:
  // Frees the names claimed by earlier saves, so that from here on only a file on disk can make a
  // name taken.
  void NewRun() {
    NewRunClaims();
  }
  void TearDown() override {
    // The switch is static and outlives the test, so a test that turned unnamed files off must not
    // leave it so for the next one.
    download::UnnamedFile::AllowUnnamed(true);
    EngineTest::TearDown();
  }
  // Mode 0 names by sequence number, 1 by the file name in the address, 2 by title. Policy 0
  // renames, 1 overwrites, 2 skips.
  void SetNames(int mode, int policy) {
    port.SetSelectedIndex(Control::组合框_图片名, mode);
    port.SetSelectedIndex(Control::组合框_重命名, policy);
  }
};

TEST_F(SavePictureTest, SequenceNumberNameInTheUserAndAlbumFolder) {
  // A save folder with a trailing slash must lead to the same claimed path as one without, with no
  // doubled "/".
  for (const std::string& folder : {temp.Path().string(), temp.Path().string() + "/"}) {
    state.Photos.Clear();
    AddPictures(1);
    NewRun();
    // The first round's file would otherwise push the second round to 00001-0001.jpg under the
    // rename policy.
    std::filesystem::remove_all(temp.Path() / "abc");
    port.SetText(Control::编辑框_目录, folder);
    SavePicture(0);
    EXPECT_EQ(Status(0), "√");
    EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00001.jpg"}) << folder;
    EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), server.BodyOf("/p/0.jpg"));
    // The list holds just this round's path, so NewRun did drop the claim of the round before.
    EXPECT_EQ(engine.ClaimedPaths(), std::vector<std::string>{temp.Path().string() + "/abc/Trip/00001.jpg"});
  }
  const auto outcomes = Outcomes();
  // One outcome from each round of the loop; the first is looked at in full.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].status, PictureOutcome::Status::Saved);
  EXPECT_EQ(outcomes[0].path, AlbumFile("00001.jpg"));
  EXPECT_EQ(outcomes[0].album, "Trip");
  EXPECT_EQ(outcomes[0].title, "t0");
  EXPECT_EQ(outcomes[0].address, server.Url("/p/0.jpg"));
  EXPECT_EQ(outcomes[0].row, 0);
}

TEST_F(SavePictureTest, NamesOfEachMode) {
  struct Case {
    int mode;
    const char* title;
    const char* path;  // on the server
    const char* prefix;
    const char* suffix;
    // The sequence names fit the address's last four characters being put after the number: ".jpg"
    // gives 00001.jpg, while "jpeg" gives 00001jpeg without a dot. In titles the characters / : ?
    // and trailing dots and spaces are dropped, so "a/b:c?.." becomes abc.jpg.
    const char* file;
  } cases[] = {
      {0, "t", "/n/a.jpg", "a_", "_b", "a_00001_b.jpg"},
      {0, "t", "/n/b.jpeg", "", "", "00001jpeg"},
      {1, "t", "/n/photo.jpeg", "", "", "photo.jpeg"},
      {1, "t", "/n/pic01.gif", "x", "", "xpic01.gif"},
      {2, "海边 ", "/n/c.jpg", "", "", "海边.jpg"},
      {2, "a/b:c?..", "/n/d.jpg", "", "", "abc.jpg"},
      {2, "...", "/n/e.jpg", "", "", "00001.jpg"},  // a title that cleans to nothing: never a hidden ".jpg"
  };
  for (const Case& c : cases) {
    state.Photos.Clear();
    // Rows are cleared for each case, so the picture is row 0 and its sequence number is 00001.
    AddPhotoRow(state, c.title, "旅行", server.Url(c.path));
    NewRun();
    SetNames(c.mode, 0);
    port.SetText(Control::编辑框_前缀, c.prefix);
    port.SetText(Control::编辑框_后缀, c.suffix);
    SavePicture(0);
    EXPECT_EQ(Status(0), "√") << c.file;
    EXPECT_EQ(ReadWholeFile(AlbumFile(c.file, "旅行")), server.BodyOf(c.path)) << c.file;
    std::filesystem::remove(AlbumFile(c.file, "旅行"));
  }
}

TEST_F(SavePictureTest, RenameChainsTails) {
  AddPictures(1);
  std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
  // A file the program did not claim also makes the name taken, so the picture moves on to
  // 00001-0001.jpg.
  WriteWholeFile(AlbumFile("00001.jpg"), "old");
  SavePicture(0);
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001-0001.jpg")), server.BodyOf("/p/0.jpg"));

  // With 00001-0001.jpg present as well, the tail goes onto the previous candidate.
  NewRun();
  std::filesystem::remove(AlbumFile("00001-0001.jpg"));
  // Both candidates now belong to old files, and their contents differ so that the checks can tell
  // them apart.
  WriteWholeFile(AlbumFile("00001-0001.jpg"), "old too");
  SavePicture(0);
  // 00001 is taken, then 00001-0001 is taken, and the next number is added to that last name
  // instead of replacing its tail.
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001-0001-0002.jpg")), server.BodyOf("/p/0.jpg"));
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), "old");
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001-0001.jpg")), "old too");

  // Within one run a claimed name stays taken, even with its file gone.
  std::filesystem::remove(AlbumFile("00001-0001-0002.jpg"));
  // No NewRun comes before this save: the claim on 00001-0001-0002.jpg from the save above still
  // holds, which leads to the tail -0003.
  SavePicture(0);
  EXPECT_TRUE(Exists(AlbumFile("00001-0001-0002-0003.jpg")));
  EXPECT_FALSE(Exists(AlbumFile("00001-0001-0002.jpg")));
}

TEST_F(SavePictureTest, SameTitleAtTheSameTimeUnderRenameGivesTwoFiles) {
  // The third value holds each answer at the gate, so neither transfer can finish before the other
  // has begun.
  server.SetDefault({20000, {{Kind::Normal, 0, true}}});
  server.OpenGateAt(2);  // both transfers run at once
  AddPhotoRow(state, "同名", "Trip", server.Url("/s/1.jpg"));
  AddPhotoRow(state, "同名", "Trip", server.Url("/s/2.jpg"));
  SetNames(2, 0);
  std::thread first([&] { SavePicture(0); });
  std::thread second([&] { SavePicture(1); });
  first.join();
  second.join();
  // If the saves ran one after the other, the first would sit at the gate until its time limit and
  // this count would be 1.
  EXPECT_EQ(server.MaxInFlight(), 2);
  const auto files = AlbumFiles();
  ASSERT_EQ(files.size(), 2u);
  const std::string a = ReadWholeFile(AlbumFile("同名.jpg"));
  const std::string b = ReadWholeFile(AlbumFile("同名-0001.jpg"));
  // Either transfer may win the plain name. Different contents, each equal to one of the two
  // bodies, prove that both pictures were saved, whole and once.
  EXPECT_NE(a, b);
  EXPECT_TRUE(a == server.BodyOf("/s/1.jpg") || a == server.BodyOf("/s/2.jpg"));
  EXPECT_TRUE(b == server.BodyOf("/s/1.jpg") || b == server.BodyOf("/s/2.jpg"));
}

// The old file goes only when a complete new picture takes its name, whether the file system
// makes unnamed files or not; the named form leaves no file of its own behind either.
TEST_F(SavePictureTest, OverwriteReplacesOnlyWithACompletePicture) {
  AddPictures(1);
  std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    // Goes through both ways of writing a file before it gets its final name; the results have to
    // be the same.
    download::UnnamedFile::AllowUnnamed(unnamed);
    std::filesystem::remove_all(temp.Path() / "abc" / "Trip");
    std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
    WriteWholeFile(AlbumFile("00001.jpg"), "old");
    SetNames(0, 1);
    // One failure brings an error page, the other breaks off after 1000 of 2000 bytes, when part
    // of the new picture may already be written.
    for (const Kind failure : {Kind::NotFound, Kind::Short}) {
      NewRun();
      server.SetDefault({2000, {{failure}}});
      SavePicture(0);
      EXPECT_EQ(Status(0), "X");
      // The full listing, not just the old file's content, is compared, so a leftover partial file
      // would fail the test too.
      EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00001.jpg"});
      EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), "old");
    }
    NewRun();
    server.SetDefault({2000, {{Kind::Normal}}});
    SavePicture(0);
    EXPECT_EQ(Status(0), "√");
    EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), server.BodyOf("/p/0.jpg"));

    // Under the rename policy the new picture never takes the name of the old one.
    NewRun();
    // NewRun has dropped the claim, so it is the file on disk alone that sends this picture to
    // 00001-0001.jpg.
    SetNames(0, 0);
    SavePicture(0);
    EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"00001-0001.jpg", "00001.jpg"}));
  }
}

TEST_F(SavePictureTest, OverwriteOfAPathInTransferWaitsForTheFirstWriter) {
  // The delay keeps the first transfer in flight long enough for the second save to start and find
  // the path in use.
  server.SetDefault({50000, {{Kind::Normal, 400}}});
  AddPhotoRow(state, "same", "Trip", server.Url("/o/1.jpg"));
  AddPhotoRow(state, "same", "Trip", server.Url("/o/2.jpg"));
  SetNames(2, 1);
  std::thread first([&] { SavePicture(0); });
  while (server.TotalRequests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Started only once the first request has reached the server, so row 0 holds the path first and
  // row 1 is the one that waits.
  std::thread second([&] { SavePicture(1); });
  first.join();
  second.join();
  // A second request sent during the first transfer's delay would have raised this to 2.
  EXPECT_EQ(server.MaxInFlight(), 1);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"√", "√"}));
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"same.jpg"});
  // The later writer replaces the finished file, so the fixed order above decides which body
  // remains.
  EXPECT_EQ(ReadWholeFile(AlbumFile("same.jpg")), server.BodyOf("/o/2.jpg"));
}

TEST_F(SavePictureTest, SkipLeavesTheFileAndFetchesNothing) {
  AddPictures(2);
  SetNames(0, 2);
  std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
  WriteWholeFile(AlbumFile("00001.jpg"), "old");
  SavePicture(0);
  SavePicture(1);
  // Row 1 has the free name 00002.jpg, so the skip concerns one picture and not the run.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kRowSkippedText, "√"}));
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), "old");
  EXPECT_EQ(server.RequestCount("/p/0.jpg"), 0);
  const auto outcomes = Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].status, PictureOutcome::Status::Skipped);
  EXPECT_EQ(outcomes[0].path, AlbumFile("00001.jpg"));
  // A skipped row counts as finished but not as saved, hence one saved row out of two.
  EXPECT_TRUE(AllRowsFinished(state));
  EXPECT_EQ(CountSavedRows(state), 1);
}

TEST_F(SavePictureTest, ThreeFailedAttemptsOrSuccessOnTheSecond) {
  // The server announces 5000 bytes, sends 2500 and closes. The last step of a rule repeats, so
  // row 0 fails on every attempt, while row 1 gets a whole picture on its second.
  server.SetRule("/p/0.jpg", {5000, {{Kind::Short}}});
  server.SetRule("/p/1.jpg", {5000, {{Kind::Short}, {Kind::Normal}}});
  AddPictures(2);
  StatusTrail trail(state.Photos, 1);
  SavePicture(0);
  SavePicture(1);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"X", "√"}));
  // Three requests are the full set of attempts; row 1 stops asking after its first success.
  EXPECT_EQ(server.RequestCount("/p/0.jpg"), 3);
  EXPECT_EQ(server.RequestCount("/p/1.jpg"), 2);
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00002.jpg"});
  EXPECT_EQ(ReadWholeFile(AlbumFile("00002.jpg")), server.BodyOf("/p/1.jpg"));
  const auto texts = trail.Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "…");
  // The failed first attempt shows its mark in the row before the retry ends with the final one.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "X"), texts.end());
  EXPECT_EQ(texts.back(), "√");
  const auto outcomes = Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].status, PictureOutcome::Status::Failed);
  // A failed outcome still carries the path the picture would have had, though no file is there.
  EXPECT_EQ(outcomes[0].path, AlbumFile("00001.jpg"));
}

TEST_F(SavePictureTest, AStopAfterAFailedAttemptEndsTheAttempts) {
  server.SetDefault({5000, {{Kind::NotFound}}});
  AddPictures(1);
  // The stop comes before the save, yet the first attempt is still made; it is the retries that
  // are dropped, giving one request where a failing picture otherwise takes three.
  StopClicked();
  SavePicture(0);
  EXPECT_EQ(Status(0), "X");
  EXPECT_EQ(server.RequestCount("/p/0.jpg"), 1);
}

TEST_F(SavePictureTest, ProgressShowsNothingBelowThreePercent) {
  server.SetDefault({1000000, {{Kind::Normal}}});
  AddPictures(1);
  StatusTrail trail(state.Photos, 0);
  SavePicture(0);
  const auto texts = trail.Texts();
  // The least a transfer shows is the waiting mark, "100%" and the final mark.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "…");
  EXPECT_EQ(texts[texts.size() - 2], "100%");
  EXPECT_EQ(texts.back(), "√");
  int last = 0;
  // Leaves out the first and last texts, which are marks and not percents. Writing i + 1 < size
  // avoids an unsigned subtraction.
  for (size_t i = 1; i + 1 < texts.size(); ++i) {
    // Stops the test here if a text is no percent, before std::stoi would throw on it. For "57%"
    // stoi reads 57 and ends at the sign.
    ASSERT_EQ(texts[i].back(), '%') << texts[i];
    const int percent = std::stoi(texts[i]);
    EXPECT_GE(percent, 3);
    // Strictly greater: the row is not written again for the same percent.
    EXPECT_GT(percent, last);
    last = percent;
  }
}

// The share a transfer's row shows, as the transfers' progress hands it on: nothing below
// 3 % or without an announced length (the row keeps its waiting mark), whole percents above.
TEST(TransferPercentTest, ShareOfTheAnnouncedLength) {
  // A shown value of -1 means the row's text is left alone. Shares are rounded down, so 999 of
  // 1000 gives 99, and are not capped, so 250 of 100 gives 250. In the last case the percent,
  // 214748364700, does not fit 32 bits, and nothing is shown.
  struct Case {
    int32_t announced, received;
    int shown;
  } cases[] = {
      {100, 1, -1}, {100, 2, -1}, {0, 50, -1}, {-1, 50, -1}, {100, 3, 3}, {100, 57, 57},
      {1000, 999, 99}, {100, 100, 100}, {100, 250, 250}, {1, 2147483647, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(download::ProgressPercent(c.announced, c.received), c.shown) << c.announced << " " << c.received;
}

// The answers the size check takes as pictures, and those it refuses.
TEST_F(SavePictureTest, ErrorPagesShortAndStalledBodiesFailChunkedBodiesAreSaved) {
  server.SetRule("/f/404.jpg", {3000, {{Kind::NotFound}}});
  // A chunked answer announces no length, so its size cannot be checked against one. The 25000
  // bytes come in nine pieces of at most 3000.
  server.SetRule("/f/chunked.jpg", {25000, {{Kind::Chunked}}});
  server.SetRule("/f/short.jpg", {25000, {{Kind::Short}}});
  // Sends the first 12500 bytes and then goes quiet, so it takes a time limit on the client's side
  // to end the attempt early.
  server.SetRule("/f/stall.jpg", {25000, {{Kind::Stall}}});
  AddPhotoRow(state, "", "Trip", server.Url("/f/404.jpg"));
  AddPhotoRow(state, "", "Trip", server.Url("/f/chunked.jpg"));
  AddPhotoRow(state, "", "Trip", server.Url("/f/short.jpg"));
  AddPhotoRow(state, "", "Trip", server.Url("/f/stall.jpg"));
  for (int row = 0; row < 3; ++row) SavePicture(row);
  // Only the transfer meant to stall runs under a short limit.
  SetHttpLimits({18000, 18000, 5000, 500});
  SavePicture(3);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"X", "√", "X", "X"}));
  // The number comes from the row and not from the count of saved pictures: the chunked picture is
  // row 1 and becomes 00002.jpg.
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00002.jpg"});
  EXPECT_EQ(ReadWholeFile(AlbumFile("00002.jpg")), server.BodyOf("/f/chunked.jpg"));
  EXPECT_EQ(server.RequestCount("/f/404.jpg"), 3);
  EXPECT_EQ(server.RequestCount("/f/stall.jpg"), 3);
}

// What the file holds is the picture: a compressed answer is saved decoded, and a page that
// answers in its place (a login page) is a failed picture that says why.
TEST_F(SavePictureTest, CompressedPicturesAreDecodedPagesAreRefused) {
  // The data contains zero bytes, so the length is given; a string built from the bare literal
  // would end at the first of them.
  const std::string gzipped(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x00\x00\x19\x6a\xd2\xdf\x0a\x00"
      "\x00\x00",
      30);
  test::RawServer raw([&](const test::RawRequest& request) {
    // Any address other than zip.jpg gets the HTML page, so the second picture fails by its
    // content type.
    if (request.RequestLine().find("/zip.jpg") != std::string::npos)
      return test::Answer(gzipped, "Content-Type: image/jpeg\r\nContent-Encoding: gzip\r\n");
    return test::Answer("<html>please log in</html>", "Content-Type: text/html; charset=utf-8\r\n");
  });
  AddPhotoRow(state, "", "Trip", raw.Base() + "/zip.jpg");
  AddPhotoRow(state, "", "Trip", raw.Base() + "/login.jpg");
  SavePicture(0);
  SavePicture(1);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"√", "X"}));
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00001.jpg"});
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), "hello gzip");
  const auto outcomes = Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1].status, PictureOutcome::Status::Failed);
  // The reason names the bare type, without the charset part of the header.
  EXPECT_EQ(outcomes[1].reason.Text(), "not a picture: text/html");
}

// Pictures that fail leave no empty folder the program made; a folder that was there stays.
TEST_F(SavePictureTest, FailedPicturesLeaveNoFolderTheProgramMade) {
  server.SetDefault({2000, {{Kind::NotFound}}});
  AddPictures(2);
  SavePicture(0);
  SavePicture(1);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"X", "X"}));
  // Both the album folder and the user's folder above it are gone, not just the innermost one.
  EXPECT_FALSE(Exists((temp.Path() / "abc").string()));

  // This time the test makes the folders beforehand, so a failed picture has no right to remove
  // them, empty as they are.
  std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
  NewRun();
  SavePicture(0);
  EXPECT_TRUE(Exists((temp.Path() / "abc" / "Trip").string()));

  // Beside a picture that was saved, the folder stays.
  std::filesystem::remove_all(temp.Path() / "abc");
  server.SetRule("/p/1.jpg", {2000, {{Kind::Normal}}});
  NewRun();
  // The good picture goes first, so the later failure meets a folder that the program made but
  // that now holds a file.
  SavePicture(1);
  SavePicture(0);
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00002.jpg"});
}

TEST_F(SavePictureTest, AnUnwritableFolderFailsWithoutAFile) {
  AddPictures(2);
  // The album folder is a file: nothing can be made or written below it.
  std::filesystem::create_directories(temp.Path() / "abc");
  WriteWholeFile((temp.Path() / "abc" / "Trip").string(), "not a folder");
  SavePicture(0);
  EXPECT_EQ(Status(0), "X");
  // The file in the way must be neither removed nor changed to make room for the folder.
  EXPECT_EQ(ReadWholeFile((temp.Path() / "abc" / "Trip").string()), "not a folder");

  // The folder becomes writable again: the next picture goes through.
  std::filesystem::remove(temp.Path() / "abc" / "Trip");
  // There is no NewRun here: a folder failure must not block the later pictures of the same run.
  SavePicture(1);
  EXPECT_EQ(Status(1), "√");
  EXPECT_EQ(AlbumFiles(), std::vector<std::string>{"00002.jpg"});
}

TEST_F(SavePictureTest, AFullDiskLeavesNoPartialFile) {
  // Three times the limit set below, so writing breaks off with part of the picture already on
  // disk.
  server.SetDefault({300000, {{Kind::Normal}}});
  AddPictures(1);
  std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
  {
    // The disk fills mid-picture.
    const FileSizeLimit limit(100000);
    // Without the limit the picture would simply be saved and the checks below would mislead.
    ASSERT_TRUE(limit.Set());
    SavePicture(0);
  }
  EXPECT_EQ(Status(0), "X");
  EXPECT_TRUE(AlbumFiles().empty());
  // No attempt can cure a full disk: it is tried once, and says so.
  EXPECT_EQ(server.RequestCount("/p/0.jpg"), 1);
  ASSERT_EQ(Outcomes().size(), 1u);
  EXPECT_EQ(Outcomes()[0].reason.kind, FailureReason::Kind::NoSpace);
  EXPECT_EQ(Outcomes()[0].reason.Text(), "no space left on device");
}

TEST_F(SavePictureTest, AProcessEndedMidTransferLeavesNoFile) {
  // The helper process saves the picture from this process's server into this folder.
  if (const char* address = getenv("MOQUE_TEST_PICTURE")) {
    // This branch runs in the helper, which StartTestHelper starts with both variables set. The
    // test's own process lacks them and goes on below.
    port.SetText(Control::编辑框_目录, getenv("MOQUE_TEST_FOLDER"));
    AddPhotoRow(state, "t0", "Trip", address);
    SavePicture(0);
    return;
  }
  // The helper gets 200000 of 400000 bytes and then waits, which leaves time to kill it in
  // mid-transfer.
  server.SetDefault({400000, {{Kind::Stall}}});
  std::filesystem::create_directories(temp.Path() / "abc" / "Trip");
  const pid_t helper =
      StartTestHelper({{"MOQUE_TEST_PICTURE", server.Url("/p/0.jpg")}, {"MOQUE_TEST_FOLDER", temp.Path().string()}});
  // Also guards the kill below: a pid of -1 would send the signal to every process the user may
  // signal.
  ASSERT_GT(helper, 0);
  // Half the body is written when the server stalls; then the process is killed.
  while (server.TotalRequests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The request is counted before the body is sent, so this gives the first half time to arrive,
  // well inside the five seconds of the stall.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(helper, SIGKILL);
  // A helper that had finished by itself would give its exit code; -1 tells that it was really
  // ended by the signal.
  EXPECT_EQ(WaitTestHelper(helper), -1);
  EXPECT_TRUE(AlbumFiles().empty());
}

TEST_F(SavePictureTest, AWorkerNeverWritesIntoTheRowsOfANewerList) {
  // The held answer keeps the worker in mid-transfer while the list is exchanged under it.
  server.SetDefault({5000, {{Kind::Normal, 0, true}}});
  AddPictures(1);
  std::thread worker([&] { SavePicture(0); });
  // Clearing the rows earlier could let the worker start on the new list and miss the case under
  // test.
  ASSERT_TRUE(server.WaitForWaiting(1));
  state.Photos.Clear();
  // The new row has the same index as the one the worker was started for, so an index alone would
  // lead it to the wrong picture.
  AddPhotoRow(state, "other", "Trip", server.Url("/other.jpg"));
  server.Release();
  worker.join();
  // The worker has finished, and still neither a progress text nor a final mark has reached the
  // new row.
  EXPECT_EQ(Status(0), "");
}

}  // namespace
}  // namespace moque::test
