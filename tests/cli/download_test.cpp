// `download` end to end: naming modes, duplicate policies, JSON lines, exit statuses, Ctrl-C.
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

#include "cli/cli_harness.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A missing folder gives an empty set, because directory_iterator would throw on it; a run that
// saved nothing then fails as a plain mismatch of names. The set also makes the unspecified
// listing order irrelevant.
std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// googletest builds a new fixture object for each test, so the paths and the emulator's handlers
// start fresh each time. SetUp only computes dir_ and album_ and creates neither: a test that
// needs files in place before the run must make the folders itself.
class CliDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture_.Ready());
    dir_ = fixture_.Folder() / "pictures";
    // Saved files land in dir, then the owner, then the album title. The title is converted
    // because paths and JSON are compared as UTF-8 here.
    album_ = dir_ / "demo" / GbkToUtf8("西湖游记");
  }
  // The extra options go after "--json", so "--json" is the last argument only when extra is
  // empty. The readable output test relies on this when it drops the last element.
  std::vector<std::string> Download(std::vector<std::string> extra, const std::string& albums = "1") {
    std::vector<std::string> args = {"download", "--kind", "yupoo", "--user", "demo", "--albums", albums,
                                     "--dir", dir_.string(), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // The demo picture address of album 1001, picture n (from 1).
  static std::string PicturePath(int n) { return "/demo/1001/1001" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".jpg"; }

  CliFixture fixture_;
  fs::path dir_, album_;
};

// Checks the JSON lines: one picture line per row in rows, then the summary.
json CheckLines(const CliResult& result, int rows) {
  std::vector<json> lines = result.Json();
  // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
  // function that returns json. The check for an empty list below therefore has to guard
  // lines.back() itself.
  EXPECT_EQ(lines.size(), static_cast<size_t>(rows) + 1) << result.out << result.err;
  if (lines.empty()) return json();
  // Parallel transfers may end in any order, so rows are checked as a set of distinct numbers.
  // With rows = 9, a row reported twice leaves 8 in the set and fails the size check below.
  std::set<int> seen;
  // Written as i + 1 < size so that the last line, the summary, is left out without subtracting
  // from an unsigned size.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const json& p = lines[i];
    // ordered_json keeps keys in the order they were read, so comparing vectors pins the order of
    // the keys as well as their names.
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected = {"type", "album", "row", "title", "address", "status", "path"};
    if (p["status"] == "failed") expected.push_back("error");  // why it failed
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(p["type"], "picture");
    seen.insert(p["row"].get<int>());
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(rows));
  const json& summary = lines.back();
  std::vector<std::string> keys;
  for (auto it = summary.begin(); it != summary.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "saved", "failed", "skipped", "elapsed_ms"}));
  return summary;
}

TEST_F(CliDownloadTest, NamingModesPrefixAndSuffix) {
  // names is indexed by row - 1. In the last case prefix and suffix both go around the sequence
  // name and before the extension: "a_" + "00001" + "_乙" + ".jpg".
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> names;  // of pictures 1..9
  } cases[] = {
      {{}, {"00001.jpg", "00002.jpg", "00003.jpg", "00004.jpg", "00005.jpg", "00006.jpg", "00007.jpg", "00008.jpg",
            "00009.jpg"}},
      {{"--name-mode", "file"},
       {"100101.jpg", "100102.jpg", "100103.jpg", "100104.jpg", "100105.jpg", "100106.jpg", "100107.jpg",
        "100108.jpg", "100109.jpg"}},
      // The fifth picture has no title: it keeps its sequence name, not a hidden ".jpg".
      {{"--name-mode", "title"},
       {GbkToUtf8("断桥残雪.jpg"), GbkToUtf8("苏堤春晓.jpg"), GbkToUtf8("雷峰夕照.jpg"), GbkToUtf8("三潭印月.jpg"), "00005.jpg",
        GbkToUtf8("柳浪闻莺.jpg"), GbkToUtf8("平湖秋月.jpg"), GbkToUtf8("曲院风荷.jpg"), GbkToUtf8("花港观鱼.jpg")}},
      {{"--prefix", "a_", "--suffix", GbkToUtf8("_乙"), "--tasks", "1"},
       {"a_00001_" + GbkToUtf8("乙") + ".jpg", "a_00002_" + GbkToUtf8("乙") + ".jpg", "a_00003_" + GbkToUtf8("乙") + ".jpg",
        "a_00004_" + GbkToUtf8("乙") + ".jpg", "a_00005_" + GbkToUtf8("乙") + ".jpg", "a_00006_" + GbkToUtf8("乙") + ".jpg",
        "a_00007_" + GbkToUtf8("乙") + ".jpg", "a_00008_" + GbkToUtf8("乙") + ".jpg", "a_00009_" + GbkToUtf8("乙") + ".jpg"}},
  };
  for (const Case& c : cases) {
    // The first case has no options, so options[1] would be out of bounds for it. The others are
    // traced by the first option's value: "file", "title" or "a_".
    SCOPED_TRACE(c.options.empty() ? "seq" : c.options[1]);
    // Files left by the previous case would turn up in the FileNames comparison and bring the
    // duplicate policy into play.
    fs::remove_all(dir_);
    CliResult result = fixture_.Run(Download(c.options));
    EXPECT_EQ(result.status, 0) << result.err;
    json summary = CheckLines(result, 9);
    EXPECT_EQ(summary["saved"], 9);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["skipped"], 0);
    EXPECT_EQ(FileNames(album_), std::set<std::string>(c.names.begin(), c.names.end()));
    for (const json& p : result.Json()) {
      if (p["type"] != "picture") continue;
      // Lines can come in any order, so the expected name is found through the row and not through
      // the line's position: in title mode row 5 gives names[4], "00005.jpg".
      const int row = p["row"].get<int>();
      EXPECT_EQ(p["status"], "saved");
      EXPECT_EQ(p["album"], GbkToUtf8("西湖游记"));
      EXPECT_EQ(p["path"], (album_ / c.names[row - 1]).string());
      EXPECT_EQ(p["address"], "http://pic.yupoo.emu" + PicturePath(row));
      EXPECT_EQ(ReadWholeFile((album_ / c.names[row - 1]).string()), fixture_.Emulator().PictureBody(PicturePath(row)));
    }
  }
}

TEST_F(CliDownloadTest, DuplicatePolicies) {
  // A skipped picture still gets its line, so saved + skipped is 9 in each case (for "skip", 8 +
  // 1). firstName stays empty when picture 1 is not written anywhere.
  struct Case {
    std::string policy;
    int saved, skipped;
    std::string firstName;  // where picture 1 ends up
    bool oldKept;
  } cases[] = {
      {"rename", 9, 0, "00001-0001.jpg", true},
      {"overwrite", 9, 0, "00001.jpg", false},
      {"skip", 8, 1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    fs::remove_all(dir_);
    fs::create_directories(album_);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program starts. The file takes the name picture 1 would get in sequence
    // mode.
    std::ofstream(album_ / "00001.jpg") << "old";
    CliResult result = fixture_.Run(Download({"--on-duplicate", c.policy}));
    EXPECT_EQ(result.status, 0) << result.err;
    json summary = CheckLines(result, 9);
    EXPECT_EQ(summary["saved"], c.saved);
    EXPECT_EQ(summary["skipped"], c.skipped);
    // Comparing the test for "old" with oldKept covers both outcomes: "rename" and "skip" must
    // leave the old bytes, "overwrite" must replace them.
    EXPECT_EQ(ReadWholeFile((album_ / "00001.jpg").string()) == "old", c.oldKept);
    if (!c.firstName.empty()) {
      EXPECT_EQ(ReadWholeFile((album_ / c.firstName).string()), fixture_.Emulator().PictureBody(PicturePath(1)));
    }
    for (const json& p : result.Json()) {
      if (p["type"] != "picture" || p["row"] != 1) continue;
      EXPECT_EQ(p["status"], c.policy == "skip" ? "skipped" : "saved");
      // A skipped picture reports the path it claimed.
      EXPECT_EQ(p["path"], (album_ / (c.firstName.empty() ? "00001.jpg" : c.firstName)).string());
    }
  }
}

TEST_F(CliDownloadTest, AlbumsRunOneAfterTheOtherWithRowsFromOne) {
  CliResult result = fixture_.Run(Download({}, "1-2"));
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<json> lines = result.Json();
  ASSERT_EQ(lines.size(), 9u + 6u + 1u);
  for (size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(lines[i]["album"], GbkToUtf8(i < 9 ? "西湖游记" : "家人"));
    EXPECT_LE(lines[i]["row"].get<int>(), i < 9 ? 9 : 6);
  }
  EXPECT_EQ(lines.back()["saved"], 15);
  EXPECT_EQ(FileNames(dir_ / "demo" / GbkToUtf8("家人")).size(), 6u);
  // Each album's run is reported on its own.
  size_t reports = 0;
  // The search goes on from at + 1, past the start of the last match; from at it would find the
  // same report forever.
  for (size_t at = result.err.find(GbkToUtf8("下载完成：共")); at != std::string::npos;
       at = result.err.find(GbkToUtf8("下载完成：共"), at + 1))
    ++reports;
  EXPECT_EQ(reports, 2u);
}

TEST_F(CliDownloadTest, AFailedPictureEndsWithStatusOne) {
  // Returning false leaves the request to the emulator's usual answer, and true means the response
  // is filled in. 100103.jpg is picture 3 of album 1001, hence row 3 below.
  fixture_.Emulator().AddHandler([](const emulator::SeenRequest& request, httplib::Response& response) {
    if (request.target.find("100103.jpg") == std::string::npos) return false;
    response.status = 404;
    return true;
  });
  CliResult result = fixture_.Run(Download({}));
  // One failed picture is enough for status 1, although the other eight are saved and the run goes
  // through to its summary.
  EXPECT_EQ(result.status, 1);
  json summary = CheckLines(result, 9);
  EXPECT_EQ(summary["saved"], 8);
  EXPECT_EQ(summary["failed"], 1);
  for (const json& p : result.Json()) {
    if (p["type"] != "picture" || p["row"] != 3) continue;
    EXPECT_EQ(p["status"], "failed");
    EXPECT_TRUE(p["path"].is_null()) << p.dump();  // no file of it was written
    EXPECT_EQ(p["error"], "HTTP status 404");
  }
  EXPECT_NE(result.err.find("HTTP status 404"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(album_ / "00003.jpg"));
}

TEST_F(CliDownloadTest, ReadableOutputAndNoProgressLineOffATerminal) {
  std::vector<std::string> args = Download({});
  // Works only because Download was called without extra options, which leaves "--json" last.
  args.pop_back();  // no --json
  CliResult result = fixture_.Run(args);
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(result.OutLines().size(), 1u);
  // rfind with position 0 tests for a prefix; the text after it holds the elapsed time, which
  // differs from run to run.
  EXPECT_EQ(result.OutLines()[0].rfind("Saved 9, failed 0, skipped 0 in ", 0), 0u) << result.out;
  // ESC followed by "[" begins a terminal control sequence; none may reach standard error when it
  // is not a terminal.
  EXPECT_EQ(result.err.find("\033["), std::string::npos);
  EXPECT_NE(result.err.find(GbkToUtf8("开始下载...")), std::string::npos);
}

TEST_F(CliDownloadTest, LiveProgressLineOnATerminal) {
  // The delay keeps the run going long enough for the progress line to be drawn: nine pictures
  // over two tasks take about five rounds of 300 ms, or 1.5 s.
  fixture_.Emulator().SetPictureDelayMs(300);
  std::map<std::string, std::string> environment = fixture_.Environment();
  CliProcess process(fixture_.WithServices(Download({"--tasks", "2"})), environment, /*stderrOnTerminal=*/true);
  CliResult result = process.Wait();
  EXPECT_EQ(result.status, 0);
  // The carriage return goes back to the first column and ESC[K clears to the end of the line,
  // which is how the line is redrawn in place.
  EXPECT_NE(result.err.find("\r\033[K"), std::string::npos);
  EXPECT_NE(result.err.find(" pictures "), std::string::npos);
  EXPECT_NE(result.err.find("/9 pictures"), std::string::npos);
}

// Pictures that take a while to arrive, so that Ctrl-C finds transfers under way.
void ServeSlowly(CliFixture& fixture) {
  emulator::ServiceEmulator& emulator = fixture.Emulator();
  // With the 16 KiB pieces and 60 ms pauses below, 256 KiB takes 16 pieces, so each transfer lasts
  // about a second at least.
  emulator.SetPictureSize(256 * 1024);
  // The captured reference is bound to the emulator object, not to this function's local name, so
  // the handler stays valid after ServeSlowly returns.
  emulator.AddHandler([&emulator](const emulator::SeenRequest& request, httplib::Response& response) {
    // Only the picture host is slowed; the requests for album and picture lists get their usual
    // answers.
    if (request.host != "pic.yupoo.emu") return false;
    // httplib calls the content provider after this handler has returned, so the lambda must share
    // ownership of the bytes.
    auto body = std::make_shared<std::string>(emulator.PictureBody(request.target));
    // httplib calls the provider again with a growing offset until the whole size is sent, so
    // writing less than the length asked for is fine.
    response.set_content_provider(body->size(), "image/jpeg",
                                  [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(60));
                                    return sink.write(body->data() + offset, std::min<size_t>(length, 16 * 1024));
                                  });
    return true;
  });
}

// Every file in the folder is a whole picture: no partial file is left.
void ExpectOnlyWholePictures(CliFixture& fixture, const fs::path& album, size_t* count) {
  *count = 0;
  // Meant for album 3 in sequence mode, where the number in the name is the picture's row:
  // 00007.jpg is compared with /demo/1003/100307.jpg.
  for (const auto& entry : fs::directory_iterator(album)) {
    const std::string name = entry.path().filename().string();
    // The length check catches leftovers under other names before stoi sees them. In this helper
    // ASSERT returns only from the helper, with *count as far as it got.
    ASSERT_EQ(name.size(), 9u) << name;  // 000NN.jpg
    const int n = std::stoi(name.substr(0, 5));
    const std::string path = "/demo/1003/1003" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".jpg";
    EXPECT_EQ(ReadWholeFile(entry.path().string()), fixture.Emulator().PictureBody(path)) << name;
    ++*count;
  }
}

TEST_F(CliDownloadTest, FirstCtrlCStopsAfterTheRunningTransfers) {
  ServeSlowly(fixture_);
  CliProcess process(fixture_.WithServices(Download({"--tasks", "2"}, "3")), fixture_.Environment());
  // A picture line proves that one transfer has ended and that the program is in the middle of the
  // album. A signal sent earlier could arrive before any download had begun.
  ASSERT_TRUE(process.ReadUntil([](const std::string& out) { return out.find("\"picture\"") != std::string::npos; },
                                60000));
  process.Signal(SIGINT);
  CliResult result = process.Wait();
  EXPECT_EQ(result.status, 1);
  std::vector<json> lines = result.Json();
  ASSERT_FALSE(lines.empty());
  const json& summary = lines.back();
  EXPECT_EQ(summary["type"], "summary");
  // Pictures that never started are in none of the three counts, so the sum stays below the
  // album's 12 and equals the number of picture lines.
  const int ended = summary["saved"].get<int>() + summary["failed"].get<int>() + summary["skipped"].get<int>();
  EXPECT_LT(ended, 12);
  EXPECT_EQ(static_cast<int>(lines.size()) - 1, ended);
  EXPECT_EQ(summary["failed"], 0);  // the running transfers were let to end
  EXPECT_NE(result.err.find(GbkToUtf8("正在停止下载...")), std::string::npos);
  const fs::path album = dir_ / "demo" / GbkToUtf8("美食记录");
  size_t files = 0;
  ExpectOnlyWholePictures(fixture_, album, &files);
  EXPECT_EQ(static_cast<int>(files), summary["saved"].get<int>());
}

TEST_F(CliDownloadTest, SecondCtrlCEndsAtOnceWithoutPartialFiles) {
  ServeSlowly(fixture_);
  CliProcess process(fixture_.WithServices(Download({"--tasks", "3"}, "3")), fixture_.Environment());
  ASSERT_TRUE(process.ReadUntil([](const std::string& out) { return out.find("\"picture\"") != std::string::npos; },
                                60000));
  // The slots freed by the first pictures are refilled at once: new transfers are under way.
  // The second Ctrl-C comes once the first is taken.
  process.Signal(SIGINT);
  // Waiting for the message matters: two SIGINTs sent back to back can merge while the first is
  // still pending, and the program would then see just one.
  ASSERT_TRUE(process.ReadErrorUntil(
      [](const std::string& err) { return err.find("Ctrl-C again quits now") != std::string::npos; }, 120000));
  process.Signal(SIGINT);
  CliResult result = process.Wait();
  // 130 is the shell convention for a program ended by Ctrl-C: 128 plus SIGINT's number, 2.
  EXPECT_EQ(result.status, 130);
  size_t files = 0;
  ExpectOnlyWholePictures(fixture_, dir_ / "demo" / GbkToUtf8("美食记录"), &files);
  EXPECT_LT(files, 12u);
}

}  // namespace
}  // namespace moque::test
