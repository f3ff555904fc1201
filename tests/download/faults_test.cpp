// Download runs against servers and disks that fail in every way we know of: each picture
// ends with "X" or "√", no partial file is left, the run ends and reports its count.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "app/commands.h"
#include "engine_fixture.h"
#include "support/helper_process.h"
#include "support/raw_server.h"

namespace moque::test {
namespace {

using Kind = PictureServer::Kind;

int CountLines(MemoryWindow& port, const std::string& line) {
  const auto lines = port.LogLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Every file below the download folder, as paths relative to it.
std::vector<std::string> AllFiles(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

class FaultsTest : public EngineTest {
 protected:
  RawServer raw;
};

const std::string kPicture(20000, 'j');

// One answer per fault, chosen by the request's path.
RawReply FaultyAnswer(const RawRequest& request) {
  const std::string line = request.RequestLine();
  auto is = [&](const char* path) { return line.find(std::string(" ") + path + " ") != std::string::npos; };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n";
  if (is("/reset.jpg")) return RawReply{head + kPicture.substr(0, 5000), false, true};
  if (is("/stall.jpg")) return RawReply{head + kPicture.substr(0, 5000), true};
  if (is("/404.jpg")) return Answer("<html>404 Not Found</html>", "", "404 Not Found");
  if (is("/500.jpg")) return Answer("<html>500</html>", "", "500 Internal Server Error");
  if (is("/short.jpg")) return RawReply{head + kPicture.substr(0, 5000)};
  if (is("/nolength.jpg")) return RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kPicture};
  if (is("/loop.jpg")) return Answer("", "Location: /loop.jpg\r\nConnection: close\r\n", "302 Found");
  if (is("/silent.jpg")) return RawReply{"", true};
  return Answer(kPicture, "Content-Type: image/jpeg\r\n");
}

TEST_F(FaultsTest, EveryFaultEndsItsRowAndTheRunReportsIt) {
  raw.SetHandler(FaultyAnswer);
  port.SetText(Control::编辑框_任务数, "4");
  // The answers that stall run under short limits in a run of their own; the others keep the
  // usual limits, which no busy machine comes near.
  HttpLimits stalling;
  stalling.transferConnectMs = 5000;
  stalling.transferInactivityMs = 300;
  struct Run {
    HttpLimits limits;
    std::vector<std::string> paths, statuses;
    const char* report;
  } runs[] = {
      {HttpLimits{},
       {"/ok.jpg", "/reset.jpg", "/404.jpg", "/500.jpg", "/short.jpg", "/nolength.jpg", "/loop.jpg"},
       // A body that ends cleanly without a length is whole; every other fault fails its row.
       {"√", "X", "X", "X", "X", "√", "X"},
       "下载完成：共2张成功..."},
      {stalling, {"/stall.jpg", "/silent.jpg"}, {"X", "X"}, "下载完成：共0张成功..."},
  };
  size_t ends = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.paths.front());
    SetHttpLimits(run.limits);
    state.Photos.Clear();
    for (const std::string& path : run.paths) AddPhotoRow(state, "t", "Trip", raw.Base() + path);
    ASSERT_TRUE(StartDownload(downloads));
    ++ends;
    EXPECT_EQ(WaitForEnds(ends, 120000), std::vector<bool>(ends, true));
    ASSERT_TRUE(WaitIdle());
    SpeedTick(downloads);
    EXPECT_EQ(Statuses(), run.statuses);
    EXPECT_EQ(CountLines(port, run.report), 1);
    EXPECT_EQ(port.TimerPeriod(), 0);
  }
  using S = PictureOutcome::Status;
  const auto outcomes = Outcomes();
  EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](const PictureOutcome& o) { return o.status == S::Saved; }), 2);
  EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](const PictureOutcome& o) { return o.status == S::Failed; }), 7);
  EXPECT_EQ(AllFiles(temp.Path()), (std::vector<std::string>{"abc/Trip/00001.jpg", "abc/Trip/00006.jpg"}));
  EXPECT_EQ(ReadWholeFile(AlbumFile("00001.jpg")), kPicture);
  EXPECT_EQ(ReadWholeFile(AlbumFile("00006.jpg")), kPicture);

  // Each failed picture had its three attempts; a redirect loop costs eleven requests each.
  std::map<std::string, int> requests;
  for (const RawRequest& r : raw.Requests()) ++requests[r.RequestLine()];
  for (const char* path : {"/reset.jpg", "/stall.jpg", "/404.jpg", "/500.jpg", "/short.jpg", "/silent.jpg"})
    EXPECT_EQ(requests[std::string("GET ") + path + " HTTP/1.1"], 3) << path;
  EXPECT_EQ(requests["GET /loop.jpg HTTP/1.1"], 33);
}

TEST_F(FaultsTest, AnUnwritableUserFolderFailsEveryRowAndTheRunStillEnds) {
  AddPictures(3);
  WriteWholeFile((temp.Path() / "abc").string(), "a file where the user's folder would go");
  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  ASSERT_TRUE(WaitIdle());
  SpeedTick(downloads);
  EXPECT_EQ(Statuses(), std::vector<std::string>(3, "X"));
  EXPECT_EQ(CountLines(port, "下载完成：共0张成功..."), 1);
  EXPECT_EQ(AllFiles(temp.Path()), std::vector<std::string>{"abc"});
  EXPECT_EQ(ReadWholeFile((temp.Path() / "abc").string()), "a file where the user's folder would go");
}

// The stop does not cut transfers short: the run ends at once, the report waits until a row
// settles, and the stopped pictures get no further attempt.
TEST_F(FaultsTest, AStopWhileEverySlotIsBusy) {
  raw.SetHandler([](const RawRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + kPicture.substr(0, 8000), true};
  });
  for (int i = 0; i < 3; ++i) AddPhotoRow(state, "t", "Trip", raw.Base() + "/" + std::to_string(i) + ".jpg");
  port.SetText(Control::编辑框_任务数, "3");
  ASSERT_TRUE(StartDownload(downloads));
  while (raw.RequestCount() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  OnStopClicked(downloads);
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 1000);  // every row is still in transfer: the run is not over
  EXPECT_FALSE(engine.Idle());  // the three transfers go on
  for (const std::string& status : Statuses()) EXPECT_FALSE(status == "X" || status == "√") << status;

  raw.Stop();  // the held answers end short
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Statuses(), std::vector<std::string>(3, "X"));
  EXPECT_EQ(raw.RequestCount(), 3);
  SpeedTick(downloads);
  EXPECT_EQ(port.TimerPeriod(), 0);
  EXPECT_EQ(CountLines(port, "正在停止下载..."), 1);
  EXPECT_EQ(CountLines(port, "下载完成：共0张成功..."), 1);
  EXPECT_TRUE(AllFiles(temp.Path()).empty());
}

// The file-size limit stands for a disk that fills mid-picture. It binds a whole process,
// so a helper process runs the download under it.
TEST_F(FaultsTest, ADiskThatFillsMidPictureFailsThatPictureOnly) {
  const char* limit = getenv("MOQUE_TEST_FILE_SIZE_LIMIT");
  if (limit == nullptr) {
    const pid_t helper = StartTestHelper({{"MOQUE_TEST_FILE_SIZE_LIMIT", "100000"}});
    ASSERT_GT(helper, 0);
    EXPECT_EQ(WaitTestHelper(helper), 0);
    return;
  }
  signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
  const rlimit small{std::stoul(limit), std::stoul(limit)};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  server.SetRule("/p/1.jpg", {300000, {{Kind::Normal}}});
  AddPictures(3);
  ASSERT_TRUE(StartDownload(downloads));
  EXPECT_EQ(WaitForEnds(1), std::vector<bool>{true});
  ASSERT_TRUE(WaitIdle());
  SpeedTick(downloads);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"√", "X", "√"}));
  EXPECT_EQ(CountLines(port, "下载完成：共2张成功..."), 1);
  EXPECT_EQ(server.RequestCount("/p/1.jpg"), 1);  // a full disk is not tried again
  EXPECT_EQ(AllFiles(temp.Path()), (std::vector<std::string>{"abc/Trip/00001.jpg", "abc/Trip/00003.jpg"}));
}

}  // namespace
}  // namespace moque::test
