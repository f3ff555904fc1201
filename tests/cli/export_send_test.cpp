// `export` and `send` end to end: the export file's bytes for every kind, and the hand-off
// to a real aria2.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "cli/cli_harness.h"
#include "support/aria2_daemon.h"
#include "support/temp_folder.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Steps on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa", at 0 and at 1.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CliExportSendTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  CliFixture fixture_;
};

TEST_F(CliExportSendTest, ExportWritesTheAddressesOfEveryKind) {
  // The file is compared with what photos lists for the same albums, so no addresses are written
  // down here and the two commands are held to the same order and content.
  for (const char* kind : {"51", "163", "yupoo", "VIPyupoo", "google", "baidu", "sohu"}) {
    SCOPED_TRACE(kind);
    CliResult photos = fixture_.Run({"photos", "--kind", kind, "--user", "demo", "--albums", "1,2", "--json"});
    // Without a good list, expected would be incomplete and the comparison below would mislead, so
    // the test stops here.
    ASSERT_EQ(photos.status, 0);
    std::string expected;
    // JSON carries UTF-8 while the export file is GBK. Each address ends with CR LF, the last one
    // too, and the comparison is byte for byte.
    for (const json& p : photos.Json()) expected += Utf8ToGbk(p["address"].get<std::string>()) + "\r\n";

    const fs::path out = fixture_.Folder() / (std::string(kind) + ".txt");
    CliResult result =
        fixture_.Run({"export", "--kind", kind, "--user", "demo", "--albums", "1,2", "--out", out.string(), "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Albums 1 and 2 hold 15 pictures together for each of the kinds, so one literal serves the
    // whole loop.
    EXPECT_EQ(result.out, "{\"type\":\"summary\",\"written\":15}\n");
    EXPECT_EQ(ReadWholeFile(out.string()), expected);
    EXPECT_NE(result.err.find(GbkToUtf8("保存成功...")), std::string::npos);
  }
}

TEST_F(CliExportSendTest, ExportThatCannotBeWrittenEndsWithStatusOne) {
  // The folder "missing" is never created. Export does not make parent folders, so opening the
  // file fails and the system's reason ends up in the message.
  const fs::path out = fixture_.Folder() / "missing" / "links.txt";
  CliResult result = fixture_.Run({"export", "--kind", "sohu", "--user", "demo", "--albums", "1", "--out", out.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Could not write " + out.string() + ": No such file or directory\n");
  EXPECT_NE(result.err.find(GbkToUtf8("保存失败...")), std::string::npos);
  EXPECT_FALSE(fs::exists(out));

  // The same command with a writable path: without --json the result is one readable sentence, and
  // album 1 gives 9 addresses.
  CliResult readable = fixture_.Run({"export", "--kind", "sohu", "--user", "demo", "--albums", "1", "--out",
                                     (fixture_.Folder() / "links.txt").string()});
  EXPECT_EQ(readable.status, 0);
  EXPECT_EQ(readable.out, "Wrote 9 addresses to " + (fixture_.Folder() / "links.txt").string() + "\n");
}

class CliSendTest : public CliExportSendTest {
 protected:
  void SetUp() override {
    // The base class runs first, because the tests and Proxy need a ready emulator. GTEST_SKIP in
    // SetUp then keeps the test body from running where aria2c is absent.
    CliExportSendTest::SetUp();
    if (!Aria2Installed()) GTEST_SKIP() << "aria2c is not installed (tools/setup.sh)";
    std::random_device device;
    // Twenty characters picked from 36 letters and digits. A fresh value for each test also gives
    // the tests a string they can look for in the program's output, and it needs no quoting in
    // settings or files.
    for (int i = 0; i < 20; ++i) secret_ += "abcdefghijklmnopqrstuvwxyz0123456789"[device() % 36];
  }
  // An aria2c option that sends all its requests to the emulator's port.
  std::string Proxy() { return "--all-proxy=http://127.0.0.1:" + std::to_string(fixture_.Emulator().Port()); }
  std::string secret_;
};

TEST_F(CliSendTest, EveryPictureBecomesOneAria2Task) {
  // The demo hosts exist only behind the emulator: aria2 reaches them through it as its proxy.
  const fs::path aria2Dir = fixture_.Folder() / "aria2";
  fs::create_directories(aria2Dir);
  // aria2Dir is the daemon's own default folder and deliberately not the target. It must still be
  // empty at the end, which shows that each task carried its folder with it.
  Aria2Daemon aria2(secret_, aria2Dir.string(), {Proxy()});
  ASSERT_TRUE(aria2.Start());
  const fs::path target = fixture_.Folder() / GbkToUtf8("图片");

  // All three dirs name the same place: HOME is set to the fixture's folder for the run, so "~/图片"
  // expands to target. That lets the checks below look in one tree for all the pictures.
  struct Case {
    const char* kind;
    const char* albums;
    int pictures;
    std::string dir;
  } cases[] = {{"yupoo", "1", 9, target.string()},
               {"163", "2,4", 11, target.string()},
               // aria2 would take "~" literally or resolve a relative folder against its own.
               {"sohu", "all", 32, "~/" + GbkToUtf8("图片")}};
  int total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CliResult result = fixture_.Run({"send", "--kind", c.kind, "--user", "demo", "--albums", c.albums, "--dir",
                                     c.dir, "--rpc", aria2.Endpoint(), "--name-mode", "title", "--json"},
                                    {{"MOQUE_ARIA2_SECRET", secret_}, {"HOME", fixture_.Folder().string()}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"type\":\"summary\",\"sent\":" + std::to_string(c.pictures) + "}\n");
    // Adds up to 9 + 11 + 32 = 52 tasks, the number the daemon must list and the number of files
    // that must be on disk.
    total += c.pictures;
  }
  // Without --wait, send ends when the tasks are handed over, not when they are done. The files
  // can be looked at only after the daemon is idle.
  ASSERT_TRUE(aria2.WaitIdle(60000));
  std::vector<json> downloads;
  for (const nlohmann::json& d : aria2.Downloads()) downloads.push_back(d);
  ASSERT_EQ(downloads.size(), static_cast<size_t>(total));
  // Each album in its own folder below the owner's, as a download saves it.
  for (const json& d : downloads) {
    EXPECT_EQ(d["status"], "complete") << d.dump();
    // A task's dir is target / owner / album, so its parent is the same for all tasks whatever the
    // album.
    EXPECT_EQ(fs::path(d["dir"].get<std::string>()).parent_path(), target / "demo") << d.dump();
  }
  // Named by title plus the address's extension; a whole picture (aria2 asked through a proxy,
  // so the emulator saw the full address and made the body from it).
  size_t files = 0;
  fs::path first;
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    // The recursive walk also visits the owner and album folders; only regular files count. aria2
    // keeps a control file beside an unfinished download, and such a leftover would push the count
    // past total.
    files += entry.is_regular_file() ? 1 : 0;
    if (entry.path().filename() == GbkToUtf8("断桥残雪.jpg")) first = entry.path();
  }
  ASSERT_FALSE(first.empty());
  const std::string body = ReadWholeFile(first.string());
  EXPECT_EQ(body.size(), fixture_.Emulator().PictureBody("/demo/1001/100101.jpg").size());
  // FF D8 is the marker that opens a JPEG file.
  EXPECT_TRUE(body.rfind("\xFF\xD8", 0) == 0);
  EXPECT_EQ(files, static_cast<size_t>(total));
  EXPECT_TRUE(fs::is_empty(aria2Dir));
}

TEST_F(CliSendTest, EndpointFromTheSettingsAndAFailedHandOff) {
  Aria2Daemon aria2(secret_, fixture_.Folder().string(), {Proxy()});
  ASSERT_TRUE(aria2.Start());
  const fs::path secretFile = fixture_.Folder() / "aria2.secret";
  // The secret is followed by a newline, as an editor would leave it, so this also shows that the
  // line end is not taken as part of the secret. The temporary stream closes the file at the end
  // of the statement.
  std::ofstream(secretFile) << secret_ << "\n";
  // Leaves read and write for the owner only, mode 0600.
  fs::permissions(secretFile, fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(fixture_.Folder() / "config.ini")
      << "[pelk]\r\naria2=" << aria2.Endpoint() << "\r\naria2secretfile=" << secretFile.string() << "\r\n";
  // Has neither --rpc nor a secret in the environment: endpoint and secret file both come from
  // config.ini, written just above.
  const std::vector<std::string> send = {"send", "--kind", "yupoo", "--user", "demo", "--albums", "2", "--json"};

  CliResult sent = fixture_.Run(send);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "{\"type\":\"summary\",\"sent\":6}\n");
  EXPECT_EQ(sent.err.find(secret_), std::string::npos);

  // Both cases start from the command that has just worked and change one thing. An --rpc option
  // takes the place of the endpoint in the settings, and a secret in the environment wins over the
  // settings' secret file, so "wrong" is what the daemon gets.
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::map<std::string, std::string> environment;
    std::string why;  // on standard error
  } cases[] = {
      {"nothing listens", {"--rpc", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/jsonrpc"}, {},
       "/jsonrpc did not take the pictures: "},
      {"wrong secret", {}, {{"MOQUE_ARIA2_SECRET", "wrong"}}, aria2.Endpoint() + " did not take the pictures: Unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = send;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliResult failed = fixture_.Run(args, c.environment);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "{\"type\":\"summary\",\"sent\":0}\n");
    // The failure is told once for the whole hand-off, not once for each of the six pictures.
    EXPECT_EQ(Count(failed.err, GbkToUtf8("调用失败...")), 1u);
    EXPECT_NE(failed.err.find(c.why), std::string::npos) << failed.err;
  }
  ASSERT_TRUE(aria2.WaitIdle(60000));
  // Still the six tasks of the first send: neither failed hand-off left one with the daemon.
  EXPECT_EQ(aria2.Downloads().size(), 6u);
}

TEST_F(CliSendTest, WaitFollowsEveryPictureOverTheSettingsDaemonsEachWithItsSecret) {
  // Two daemons named by the settings; the second has a secret file of its own, the first
  // takes the common secret.
  const fs::path target = fixture_.Folder() / "pictures";
  Aria2Daemon first(secret_, fixture_.Folder().string(), {Proxy()});
  // The second secret contains the first, so one search for secret_ in standard error covers both
  // daemons.
  Aria2Daemon second("own-" + secret_, fixture_.Folder().string(), {Proxy()});
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  const fs::path secretFile = fixture_.Folder() / "second.secret";
  std::ofstream(secretFile) << "own-" << secret_ << "\n";
  fs::permissions(secretFile, fs::perms::owner_read | fs::perms::owner_write);
  // The suffix _2 ties the second endpoint to its secret file. The first has no file entry and
  // gets its secret from MOQUE_ARIA2_SECRET in the run below.
  std::ofstream(fixture_.Folder() / "config.ini") << "[pelk]\r\naria2=" << first.Endpoint() << "\r\naria2_2="
                                                  << second.Endpoint() << "\r\naria2secretfile_2=" << secretFile.string()
                                                  << "\r\n";
  const std::string archive = (fixture_.Folder() / "archive.sqlite3").string();
  CliResult result = fixture_.Run({"send", "--kind", "yupoo", "--user", "demo", "--albums", "1,2", "--dir",
                                   target.string(), "--wait", "--json", "--archive", archive},
                                  {{"MOQUE_ARIA2_SECRET", secret_}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find(secret_), std::string::npos);
  std::vector<json> lines = result.Json();
  // With --wait each picture is reported when it ends: 9 + 6 picture lines and the summary.
  ASSERT_EQ(lines.size(), 16u) << result.out;
  std::set<std::string> endpoints, paths;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["status"], "saved") << lines[i].dump();
    endpoints.insert(lines[i]["endpoint"].get<std::string>());
    const std::string path = lines[i]["path"].get<std::string>();
    paths.insert(path);
    // A path is target / owner / album / file, so two steps up lead to the owner's folder.
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), target / "demo");
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
  }
  // Both endpoints must appear, so a run that gave all the pictures to one daemon fails even if
  // each of them was saved.
  EXPECT_EQ(endpoints, (std::set<std::string>{first.Endpoint(), second.Endpoint()}));
  // Fifteen different paths: no two pictures were reported under the same file.
  EXPECT_EQ(paths.size(), 15u);
  EXPECT_EQ(lines.back()["type"], "summary");
  EXPECT_EQ(lines.back()["saved"], 15);
  EXPECT_EQ(lines.back()["failed"], 0);
  // What arrived is in the archive: a download of only new pictures has nothing to fetch.
  CliResult again = fixture_.Run({"download", "--kind", "yupoo", "--user", "demo", "--albums", "1,2", "--dir",
                                  (fixture_.Folder() / "again").string(), "--new-only", "--archive", archive, "--json"});
  EXPECT_EQ(again.status, 0) << again.err;
  std::vector<json> pictures = again.Json();
  ASSERT_EQ(pictures.size(), 16u) << again.out;
  for (size_t i = 0; i + 1 < pictures.size(); ++i) EXPECT_EQ(pictures[i]["status"], "archived") << pictures[i].dump();
  // Nor does a hand-off of only new pictures, followed or not.
  for (const bool wait : {false, true}) {
    std::vector<std::string> args = {"send", "--kind", "yupoo", "--user", "demo", "--albums", "1,2", "--dir",
                                     target.string(), "--new-only", "--archive", archive, "--json"};
    if (wait) args.push_back("--wait");
    CliResult none = fixture_.Run(args, {{"MOQUE_ARIA2_SECRET", secret_}});
    EXPECT_EQ(none.status, 0) << none.err;
    const std::vector<json> summary = none.Json();
    ASSERT_FALSE(summary.empty()) << none.out;
    EXPECT_EQ(summary.back()["sent"], 0) << none.out;
    if (wait) EXPECT_EQ(summary.back()["skipped"], 15) << none.out;
  }
  // One complete download a picture. Two daemons on one disk may both make an album's new
  // folder at once; aria2 then fails a picture with "could not create directory", and the
  // farm hands it to the other daemon, which gets it: that failed try stays in the list.
  size_t complete = 0;
  for (Aria2Daemon* daemon : {&first, &second})
    for (const json& download : daemon->Downloads()) complete += download["status"] == "complete";
  EXPECT_EQ(complete, 15u);
}

}  // namespace
}  // namespace moque::test
