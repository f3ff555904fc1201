// Safe paths, reasons and interrupts: what a scripting user sees when things go wrong.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>

#include <httplib.h>

#include "cli/cli_harness.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

class CliReasonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture_.Ready());
    dir_ = (fixture_.Folder() / "pictures").string();
  }
  // A services file like the emulator's, with its connect_to line replaced.
  std::string ServicesRoutedTo(const std::string& connectTo) {
    std::string text = fixture_.Emulator().ServicesFileText();
    const size_t at = text.find("connect_to=");
    text = text.substr(0, at) + "connect_to=" + connectTo + "\n";
    const std::string path = (fixture_.Folder() / ("routed-" + std::to_string(files_++) + ".ini")).string();
    WriteWholeFile(path, text);
    return path;
  }
  CliResult RunWith(const std::vector<std::string>& args) {
    CliProcess process(args, fixture_.Environment());
    return process.Wait();
  }
  size_t PictureRequests() {
    size_t count = 0;
    for (const auto& request : fixture_.Emulator().Requests())
      if (request.target.find(".jpg") != std::string::npos) ++count;
    return count;
  }

  CliFixture fixture_;
  std::string dir_;
  int files_ = 0;
};

TEST_F(CliReasonsTest, RefusedOptionsNameThemselves) {
  WriteWholeFile(fixture_.Folder() / "a-file", "x");
  const std::string file = (fixture_.Folder() / "a-file").string();
  const std::vector<std::string> download = {"download", "--kind", "yupoo", "--user", "demo", "--albums", "1"};
  auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {with(download, {"--dir", dir_, "--prefix", "../../../"}), "--prefix may not hold a path separator"},
      {with(download, {"--dir", dir_, "--suffix", "/"}), "--suffix may not hold a path separator"},
      {with(download, {"--dir", dir_, "--prefix", ".."}), "--prefix may not hold \"..\""},
      {with(download, {"--dir", dir_, "--prefix", "a\nb"}), "--prefix may not hold control characters"},
      {with(download, {"--dir", file}), "--dir " + file + " is not a writable folder: not a folder"},
      {with(download, {"--dir", file + "/below"}), "/below is not a writable folder: not a folder"},
      {with(download, {"--dir", dir_ + "/" + std::string(300, 'd')}), "is not a writable folder: file name too long"},
      {with(download, {"--dir", dir_, "--tasks", "abc"}), "--tasks needs a whole number from 1 to 1000"},
      {with(download, {"--dir", dir_, "--tasks", "1001"}), "--tasks needs a whole number from 1 to 1000"},
      {{"export", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--out", ""}, "--out must name a file"},
      {{"albums", "--kind", "yupoo", "--user", "--json"}, "--user needs a value, not the option '--json'"},
      {{"bogus", "--kind", "yupoo"}, "unknown command 'bogus'"},
      {{"send", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--rpc", "garbage"}, "--rpc must be"},
      {{"send", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--rpc", "ws://127.0.0.1:6800/jsonrpc"},
       "--rpc must be"},
      {{"send", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--rpc", "http://127.0.0.1:99999/jsonrpc"},
       "--rpc must be"},
      {{"albums", "--kind", "yupoo", "--user", "demo", "--bogus"}, "unknown option '--bogus'"},
      {{"albums", "--kind", "yupoo", "--user", "demo", "--services", (fixture_.Folder() / "none.ini").string()},
       "services file " + (fixture_.Folder() / "none.ini").string() + " cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--services") == args.end()) args = fixture_.WithServices(args);
    const CliResult result = RunWith(args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // None of them reached a picture, and nothing was written outside the folder.
  EXPECT_EQ(PictureRequests(), 0u);
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(CliReasonsTest, AFailedReadingSaysWhyAndEndsWithStatusOne) {
  RawServer closed;
  const std::string closedPort = std::to_string(closed.Port());
  closed.Stop();
  const CliResult refused = RunWith({"albums", "--kind", "yupoo", "--user", "demo", "--json", "--services",
                                     ServicesRoutedTo("127.0.0.1:" + closedPort)});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("the album list could not be read: connection refused"), std::string::npos)
      << refused.err;
  bool errorLine = false;
  for (const json& line : refused.Json()) errorLine |= line.value("type", "") == "error";
  EXPECT_TRUE(errorLine) << refused.out;

  for (const char* bad : {"127.0.0.1:99999", ":", "127.0.0.1"}) {
    const std::string services = ServicesRoutedTo(bad);
    const CliResult result = RunWith({"albums", "--kind", "yupoo", "--user", "demo", "--services", services});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_NE(result.err.find("connect_to must be host:port"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("line "), std::string::npos) << result.err;
  }
}

TEST_F(CliReasonsTest, ALockedAlbumIsAFailureNamedByNumber) {
  const CliResult download = fixture_.Run(
      {"download", "--kind", "51", "--user", "demo", "--albums", "5", "--dir", dir_, "--json"});
  EXPECT_EQ(download.status, 1) << download.err;
  EXPECT_NE(download.err.find("album 5 ("), std::string::npos) << download.err;
  const std::string out = (fixture_.Folder() / "links.txt").string();
  const CliResult exported =
      fixture_.Run({"export", "--kind", "51", "--user", "demo", "--albums", "5", "--out", out});
  EXPECT_EQ(exported.status, 1) << exported.err;
  EXPECT_NE(exported.err.find("album 5 ("), std::string::npos) << exported.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliReasonsTest, FailedWritesToStandardOutputEndWithStatusOne) {
  const std::string err = (fixture_.Folder() / "err.txt").string();
  std::string command = "MOQUE_CONFIG='" + (fixture_.Folder() / "config.ini").string() + "' '" MOQUE_CLI_PATH "'";
  for (const std::string& arg : fixture_.WithServices({"photos", "--kind", "yupoo", "--user", "demo", "--albums",
                                                         "all", "--json"}))
    command += " '" + arg + "'";
  const int status = std::system((command + " >/dev/full 2>'" + err + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadWholeFile(err).find("cannot write standard output: No space left on device"), std::string::npos);
}

// One Ctrl-C: the run ends with its summary, stopped rather than at a request's time limit.
void ExpectCtrlCEndsWithASummary(CliProcess& process) {
  process.Signal(SIGINT);
  const CliResult result = process.Wait();
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err.find("timeout"), std::string::npos) << result.err;
  ASSERT_FALSE(result.Json().empty()) << result.out;
  EXPECT_EQ(result.Json().back()["type"], "summary");
}

TEST_F(CliReasonsTest, TheFirstCtrlCEndsAReadingThatGetsNoAnswer) {
  RawServer silent([](const RawRequest&) { return RawReply{"", true}; });
  CliProcess process({"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir_, "--json",
                      "--services", ServicesRoutedTo("127.0.0.1:" + std::to_string(silent.Port()))},
                     fixture_.Environment());
  while (silent.RequestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ExpectCtrlCEndsWithASummary(process);
}

TEST_F(CliReasonsTest, TheFirstCtrlCEndsAPictureListReadingThatGetsNoAnswer) {
  // The album list comes; the album's picture list does not, until the test lets it.
  auto released = std::make_shared<std::atomic<bool>>(false);
  auto asked = std::make_shared<std::atomic<bool>>(false);
  fixture_.Emulator().AddHandler([released, asked](const emulator::SeenRequest& request, httplib::Response&) {
    if (request.target.find("getPhotos") == std::string::npos) return false;
    *asked = true;
    for (int i = 0; !*released && i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return false;
  });
  CliProcess process(fixture_.WithServices({"download", "--kind", "yupoo", "--user", "demo", "--albums", "1",
                                            "--dir", dir_, "--json"}),
                     fixture_.Environment());
  for (int i = 0; !*asked && i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(*asked);
  ExpectCtrlCEndsWithASummary(process);
  *released = true;
  EXPECT_EQ(PictureRequests(), 0u);
}

TEST_F(CliReasonsTest, TheProgressLineNamesStalledPicturesAndTheWayOut) {
  // Every picture sends its first bytes, then nothing until the test lets it go.
  auto released = std::make_shared<std::atomic<bool>>(false);
  emulator::ServiceEmulator& emulator = fixture_.Emulator();
  emulator.SetPictureSize(64 * 1024);
  emulator.AddHandler([&emulator, released](const emulator::SeenRequest& request, httplib::Response& response) {
    if (request.host != "pic.yupoo.emu") return false;
    auto body = std::make_shared<std::string>(emulator.PictureBody(request.target));
    response.set_content_provider(body->size(), "image/jpeg",
                                  [body, released](size_t offset, size_t length, httplib::DataSink& sink) {
                                    for (int i = 0; offset > 0 && !*released && i < 600; ++i)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                    return sink.write(body->data() + offset, std::min<size_t>(length, 1024));
                                  });
    return true;
  });
  CliProcess process(fixture_.WithServices({"download", "--kind", "yupoo", "--user", "demo", "--albums", "1",
                                            "--dir", dir_, "--tasks", "2"}),
                     fixture_.Environment(), /*stderrOnTerminal=*/true);
  // Each step waits for what the program shows, however long the machine takes.
  auto shows = [](const char* text) {
    return [text](const std::string& err) { return err.find(text) != std::string::npos; };
  };
  ASSERT_TRUE(process.ReadErrorUntil(shows("waiting: #"), 120000)) << process.Wait(1).err;
  process.Signal(SIGINT);
  ASSERT_TRUE(process.ReadErrorUntil(shows("Ctrl-C again quits now"), 120000));
  process.Signal(SIGINT);
  const CliResult result = process.Wait(15000);
  *released = true;
  EXPECT_EQ(result.status, 130);
  EXPECT_NE(result.err.find("waiting: #"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Ctrl-C again quits now"), std::string::npos) << result.err;
}

// Two runs at once into one folder, as from two terminals: every picture each reports saved
// is on disk, under a name of its own.
// Two runs of one album into one folder at once: the second waits for the first, then finds
// every picture it fetches already in the folder, so each is kept once.
TEST_F(CliReasonsTest, TwoRunsIntoOneFolderKeepEveryPictureOnce) {
  fixture_.Emulator().SetPictureDelayMs(300);
  const std::vector<std::string> args = fixture_.WithServices(
      {"download", "--kind", "yupoo", "--user", "demo", "--albums", "1", "--dir", dir_, "--tasks", "9", "--json"});
  CliProcess first(args, fixture_.Environment());
  CliProcess second(args, fixture_.Environment());
  const CliResult a = first.Wait();
  const CliResult b = second.Wait();
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  std::set<std::string> saved, archived;
  for (const CliResult* result : {&a, &b})
    for (const json& line : result->Json())
      if (line.value("type", "") == "picture" && line["status"] == "saved") saved.insert(line["path"]);
      else if (line.value("type", "") == "picture" && line["status"] == "archived") archived.insert(line["path"]);
  EXPECT_EQ(saved.size(), 9u);
  EXPECT_EQ(archived, saved);
  for (const std::string& path : saved) EXPECT_TRUE(fs::exists(path)) << path;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(dir_) / "demo" / GbkToUtf8("西湖游记"))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 9u);
}

}  // namespace
}  // namespace moque::test
