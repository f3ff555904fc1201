// The download archive end to end: what --new-only and sync fetch and how they name it as an
// album changes, two programs recording at once, an archive that cannot be used, a sync
// killed half-way.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "archive/archive.h"
#include "cli/cli_harness.h"
#include "support/read_only_file.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A web page of pictures whose content the test changes between runs: each picture is
// "name" or "name:title", its body "picture name".
class GrowingAlbum {
 public:
  GrowingAlbum() {
    server_.Get("/album.html", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      std::string html = "<html><head><title>album</title></head><body>";
      for (const std::string& picture : pictures_) {
        const size_t colon = picture.find(':');
        html += "<img src=\"/p/" + picture.substr(0, colon) + ".jpg" + query_ + "\" alt=\"" +
                (colon == std::string::npos ? picture : picture.substr(colon + 1)) + "\">";
      }
      response.set_content(html + "</body></html>", "text/html; charset=utf-8");
    });
    server_.Get(R"(/p/(\w+)\.jpg)", [this](const httplib::Request& request, httplib::Response& response) {
      int delay = 0;
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(request.matches[1]);
        delay = delayMs_;
      }
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      response.set_content("picture " + std::string(request.matches[1]), "image/jpeg");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~GrowingAlbum() {
    server_.stop();
    serving_.join();
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/album.html"; }
  void Set(std::vector<std::string> pictures) {
    std::lock_guard lock(mutex_);
    pictures_ = std::move(pictures);
  }
  // Appended to every picture's address: the same pictures under other addresses.
  void SetQuery(const std::string& query) {
    std::lock_guard lock(mutex_);
    query_ = query;
  }
  void SetDelayMs(int ms) {
    std::lock_guard lock(mutex_);
    delayMs_ = ms;
  }
  // The pictures requested since the last call.
  std::vector<std::string> TakeRequested() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(requested_);
    std::sort(taken.begin(), taken.end());
    return taken;
  }

 private:
  httplib::Server server_;
  std::thread serving_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> pictures_, requested_;
  std::string query_;
  int delayMs_ = 0;
};

// file name -> the picture it holds ("x" for "picture x").
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string()).substr(8);
  return files;
}

class CliArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  std::vector<std::string> Download(const fs::path& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"download", "--kind", "web", "--user", album_.Address(), "--albums", "1",
                                     "--dir", dir.string(), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // A run without the emulator's services file, whose routing would take the album's page
  // to the emulator.
  CliResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
    for (const auto& [name, value] : fixture_.Environment()) env.emplace(name, value);
    CliProcess process(args, env);
    return process.Wait();
  }
  static int Count(const CliResult& result, const std::string& status) {
    int n = 0;
    for (const json& line : result.Json())
      if (line.value("type", "") == "picture" && line.value("status", "") == status) ++n;
    return n;
  }

  CliFixture fixture_;
  GrowingAlbum album_;
};

TEST_F(CliArchiveTest, NewOnlyAndSyncFetchOnlyWhatWasAddedAndNumberItAfterTheRest) {
  struct Case {
    const char* change;
    std::vector<std::string> after;
    std::map<std::string, std::string> added;  // new file -> picture
  };
  const std::vector<std::string> before = {"a", "b", "c"};
  const Case cases[] = {
      {"added at the front", {"x", "a", "b", "c"}, {{"00004.jpg", "x"}}},
      {"added at the end", {"a", "b", "c", "y"}, {{"00004.jpg", "y"}}},
      {"added at both ends", {"x", "a", "b", "c", "y"}, {{"00004.jpg", "x"}, {"00005.jpg", "y"}}},
      {"removed", {"a", "c"}, {}},
      {"titles changed", {"a:new a", "b:new b", "c:new c"}, {}},
  };
  for (const Case& c : cases) {
    for (const bool sync : {false, true}) {
      SCOPED_TRACE(std::string(c.change) + (sync ? " / sync" : " / download --new-only"));
      TempFolder folder;
      const fs::path dir = folder.Path() / "pictures";
      const fs::path albumFolder = dir / "127.0.0.1" / "album";
      const std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}};
      album_.Set(before);
      ASSERT_EQ(Run(Download(dir), env).status, 0);
      const std::map<std::string, std::string> first = Files(albumFolder);
      ASSERT_EQ(first, (std::map<std::string, std::string>{{"00001.jpg", "a"}, {"00002.jpg", "b"}, {"00003.jpg", "c"}}));
      album_.TakeRequested();

      album_.Set(c.after);
      const CliResult result =
          Run(sync ? std::vector<std::string>{"sync", "--json"} : Download(dir, {"--new-only"}), env);
      EXPECT_EQ(result.status, 0) << result.err;
      std::map<std::string, std::string> expected = first;
      std::vector<std::string> fetched;
      for (const auto& [file, picture] : c.added) {
        expected[file] = picture;
        fetched.push_back(picture);
      }
      EXPECT_EQ(Files(albumFolder), expected);
      EXPECT_EQ(album_.TakeRequested(), fetched);  // nothing known is requested
      EXPECT_EQ(Count(result, "saved"), static_cast<int>(c.added.size())) << result.out;
      const int known = static_cast<int>(c.after.size() - c.added.size());
      EXPECT_EQ(Count(result, "archived"), known) << result.out;
      const json summary = result.Json().back();
      EXPECT_EQ(summary["skipped"], known);
      if (sync) {
        const json line = result.Json().front();
        EXPECT_EQ(line["type"], "album");
        EXPECT_EQ(line["new"], static_cast<int>(c.added.size()));
        EXPECT_EQ(line["known"], known);
      }
    }
  }
}

TEST_F(CliArchiveTest, APictureDeletedStaysDeletedUnlessRefetchMissingIsAsked) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "pictures";
  const fs::path albumFolder = dir / "127.0.0.1" / "album";
  const std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}};
  album_.Set({"a", "b", "c"});
  ASSERT_EQ(Run(Download(dir), env).status, 0);
  fs::remove(albumFolder / "00002.jpg");
  const CliResult plain = Run({"sync"}, env);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("album album of http://127.0.0.1:"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find(": 0 new, 3 known"), std::string::npos) << plain.out;
  EXPECT_EQ(Files(albumFolder).count("00002.jpg"), 0u);

  const CliResult refetch = Run({"sync", "--refetch-missing"}, env);
  EXPECT_EQ(refetch.status, 0) << refetch.err;
  // Back under the name it had.
  EXPECT_EQ(Files(albumFolder),
            (std::map<std::string, std::string>{{"00001.jpg", "a"}, {"00002.jpg", "b"}, {"00003.jpg", "c"}}));
}

TEST_F(CliArchiveTest, ArchiveListShowsTheAlbumsAndForgetMakesThemNewAgain) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "pictures";
  const std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}};
  album_.Set({"a", "b"});
  ASSERT_EQ(Run(Download(dir), env).status, 0);
  const CliResult list = Run({"archive", "list", "--json"}, env);
  ASSERT_EQ(list.status, 0) << list.err;
  ASSERT_EQ(list.Json().size(), 1u) << list.out;
  const json album = list.Json()[0];
  EXPECT_EQ(album["kind"], "web");
  EXPECT_EQ(album["album"], "album");
  EXPECT_EQ(album["folder"], dir.string());
  EXPECT_EQ(album["pictures"], 2);

  EXPECT_EQ(Run({"archive", "forget", "99"}, env).status, 2);
  EXPECT_EQ(Run({"archive", "forget", std::to_string(album["id"].get<int>())}, env).status, 0);
  EXPECT_NE(Run({"archive", "list"}, env).out.find("0 albums"), std::string::npos);
  const CliResult again = Run(Download(dir, {"--new-only"}), env);
  EXPECT_EQ(Count(again, "saved"), 2) << again.out;
}

TEST_F(CliArchiveTest, TwoProgramsRecordIntoOneArchiveAtOnce) {
  TempFolder folder;
  const std::string archivePath = folder.File("archive.sqlite3");
  fixture_.Emulator().SetPictureDelayMs(20);
  std::map<std::string, std::string> env = fixture_.Environment();
  env["MOQUE_ARCHIVE"] = archivePath;
  auto args = [&](const std::string& albums) {
    return fixture_.WithServices({"download", "--kind", "yupoo", "--user", "demo", "--albums", albums, "--dir",
                                  (folder.Path() / "pictures").string(), "--tasks", "2"});
  };
  CliProcess one(args("1"), env), two(args("2"), env);
  const CliResult first = one.Wait(), second = two.Wait();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.err.find("archive"), std::string::npos) << first.err;
  EXPECT_EQ(second.err.find("archive"), std::string::npos) << second.err;
  std::unique_ptr<archive::Archive> archive = archive::Archive::Open(archivePath, nullptr);
  ASSERT_TRUE(archive);
  int64_t pictures = 0;
  for (const archive::AlbumRecord& album : archive->Albums()) pictures += album.pictures;
  EXPECT_EQ(archive->Albums().size(), 2u);
  EXPECT_EQ(pictures, 9 + 6);
}

TEST_F(CliArchiveTest, AnArchiveThatIsNoDatabaseIsNamedAndTheDownloadGoesOn) {
  TempFolder folder;
  const std::string archivePath = folder.File("archive.sqlite3");
  WriteWholeFile(archivePath, std::string(2048, 'z'));
  album_.Set({"a", "b"});
  const CliResult result = Run(Download(folder.Path() / "pictures"), {{"MOQUE_ARCHIVE", archivePath}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Count(result, "saved"), 2);
  const std::string said = "the download archive " + archivePath + " cannot be used: file is not a database";
  const size_t at = result.err.find(said);
  EXPECT_NE(at, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("archive", at + said.size()), std::string::npos) << "said once: " << result.err;
  EXPECT_EQ(ReadWholeFile(archivePath), std::string(2048, 'z'));
  // --new-only without a usable archive cannot tell what is new: it fetches nothing and says why.
  const CliResult newOnly =
      Run(Download(folder.Path() / "other", {"--new-only"}), {{"MOQUE_ARCHIVE", archivePath}});
  EXPECT_EQ(newOnly.status, 1);
  EXPECT_EQ(Count(newOnly, "saved"), 0) << newOnly.out;
  EXPECT_NE(newOnly.err.find(said + "; --new-only cannot tell new pictures"), std::string::npos) << newOnly.err;
  EXPECT_FALSE(fs::exists(folder.Path() / "other"));
  EXPECT_EQ(ReadWholeFile(archivePath), std::string(2048, 'z'));
}

// An archive no write reaches still tells what is new: --new-only asks for the new pictures
// only, and the run says once that nothing is recorded.
TEST_F(CliArchiveTest, AnArchiveThatTakesNoWritesStillAnswersNewOnly) {
  TempFolder folder;
  const std::string archivePath = folder.File("archive.sqlite3");
  const std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", archivePath}};
  album_.Set({"a", "b"});
  ASSERT_EQ(Count(Run(Download(folder.Path() / "pictures"), env), "saved"), 2);
  const ReadOnlyFile readOnly(archivePath);
  if (!readOnly.Set()) GTEST_SKIP() << "root writes to read-only files, and this file system has no immutable files";
  album_.Set({"a", "b", "c"});
  const CliResult result = Run(Download(folder.Path() / "pictures", {"--new-only"}), env);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Count(result, "archived"), 2) << result.out;
  EXPECT_EQ(Count(result, "saved"), 1) << result.out;
  const std::string said = "the download archive " + archivePath + " is read-only: nothing is recorded";
  const size_t at = result.err.find(said);
  EXPECT_NE(at, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(said, at + said.size()), std::string::npos) << "said once: " << result.err;
}

// Commands that only read make no archive, and none takes over another program's database.
TEST_F(CliArchiveTest, OnlyRecordingMakesAnArchiveAndNoneTakesAnotherProgramsFile) {
  TempFolder folder;
  const std::string fresh = (folder.Path() / "new" / "dir" / "x").string();
  const CliResult list = Run({"archive", "list", "--archive", fresh}, {});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("0 albums"), std::string::npos) << list.out;
  const CliResult forget = Run({"archive", "forget", "1", "--archive", fresh}, {});
  EXPECT_EQ(forget.status, 2) << forget.err;
  EXPECT_FALSE(fs::exists(folder.Path() / "new"));

  const std::string other = folder.File("other.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string before = ReadWholeFile(other);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"archive", "list", "--archive", other},
                                               Download(folder.Path() / "pictures", {"--archive", other})}) {
    const CliResult result = Run(args, {});
    EXPECT_NE(result.err.find("another program's database"), std::string::npos) << result.err;
  }
  EXPECT_EQ(ReadWholeFile(other), before);
  EXPECT_FALSE(fs::exists(other + "-wal"));
}

TEST_F(CliArchiveTest, ASyncKilledHalfWayIsFinishedByTheNextWithoutDuplicates) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "pictures";
  const fs::path albumFolder = dir / "127.0.0.1" / "album";
  std::map<std::string, std::string> env = fixture_.Environment();
  env["MOQUE_ARCHIVE"] = folder.File("archive.sqlite3");
  album_.Set({"a", "b", "c"});
  ASSERT_EQ(Run(Download(dir), env).status, 0);

  std::vector<std::string> grown;
  for (int i = 0; i < 30; ++i) grown.push_back("n" + std::to_string(i));
  grown.insert(grown.end(), {"a", "b", "c"});
  album_.Set(grown);
  album_.SetDelayMs(100);
  {
    CliProcess sync({"sync", "--json", "--tasks", "1"}, env);
    ASSERT_TRUE(sync.ReadUntil(
        [](const std::string& out) {
          size_t saved = 0;
          for (size_t at = out.find("\"saved\""); at != std::string::npos; at = out.find("\"saved\"", at + 1)) ++saved;
          return saved >= 3;
        },
        60000));
    sync.Signal(SIGKILL);
    EXPECT_EQ(sync.Wait().status, 128 + SIGKILL);
  }
  album_.SetDelayMs(0);
  const CliResult again = Run({"sync", "--json"}, env);
  EXPECT_EQ(again.status, 0) << again.err;
  const std::map<std::string, std::string> files = Files(albumFolder);
  std::set<std::string> held;
  for (const auto& [file, picture] : files) held.insert(picture);
  EXPECT_EQ(files.size(), grown.size()) << "no picture twice";
  EXPECT_EQ(held, std::set<std::string>(grown.begin(), grown.end()));
  std::unique_ptr<archive::Archive> archive = archive::Archive::Open(env["MOQUE_ARCHIVE"], nullptr);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->Albums().at(0).pictures, static_cast<int64_t>(grown.size()));
}

// A sync writes nothing where the album was not: with its save folder gone (its drive not
// there) the album is skipped and reported, as it is when the archive's owner folder leads out
// of the save folder; a relative --dir is recorded as the absolute folder it named.
TEST_F(CliArchiveTest, SyncWritesNothingWhereTheAlbumWasNot) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "pictures";
  const fs::path albumFolder = dir / "127.0.0.1" / "album";
  std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}};
  for (const auto& [name, value] : fixture_.Environment()) env.emplace(name, value);
  album_.Set({"a", "b", "c"});
  {
    // From the test's folder, with the folder named relative to it.
    std::vector<std::string> args = Download("pictures");
    CliProcess process(args, env, false, folder.Path().string());
    const CliResult result = process.Wait();
    ASSERT_EQ(result.status, 0) << result.err;
  }
  ASSERT_EQ(Files(albumFolder).size(), 3u);
  std::unique_ptr<archive::Archive> archive = archive::Archive::Open(env["MOQUE_ARCHIVE"], nullptr);
  ASSERT_TRUE(archive);
  archive::AlbumRecord album = archive->Albums().at(0);
  EXPECT_EQ(album.saveFolder, dir.string());
  album_.Set({"a", "b", "c", "d"});
  album_.TakeRequested();

  // The drive is gone: its folder with it.
  fs::rename(dir, folder.Path() / "elsewhere");
  const CliResult gone = Run({"sync", "--json"}, env);
  EXPECT_EQ(gone.status, 1) << gone.out;
  EXPECT_NE(gone.err.find("skipped: its save folder " + dir.string() + " is not there"), std::string::npos) << gone.err;
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(album_.TakeRequested().empty());
  fs::rename(folder.Path() / "elsewhere", dir);

  // An owner folder that climbs out of the save folder.
  album.userFolder = "../../escape";
  ASSERT_GT(archive->RecordAlbum(album), 0);
  const CliResult outside = Run({"sync", "--dir", dir.string()}, env);
  EXPECT_EQ(outside.status, 1) << outside.out;
  EXPECT_NE(outside.err.find("leads outside its save folder"), std::string::npos) << outside.err;
  EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "escape"));
  EXPECT_FALSE(fs::exists(folder.Path() / "escape"));
  EXPECT_TRUE(album_.TakeRequested().empty());

  // Put right, a sync from any working folder goes on in the folder it was downloaded into.
  album.userFolder = "127.0.0.1";
  ASSERT_GT(archive->RecordAlbum(album), 0);
  fs::remove(albumFolder / "00002.jpg");
  const CliResult synced = Run({"sync", "--refetch-missing"}, env);
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(Files(albumFolder), (std::map<std::string, std::string>{
                                    {"00001.jpg", "a"}, {"00002.jpg", "b"}, {"00003.jpg", "c"}, {"00004.jpg", "d"}}));
}

// Two programs downloading one album at once (a timer's sync and a user): the second waits
// for the first and then finds its pictures known, so each picture is saved once.
TEST_F(CliArchiveTest, TwoRunsOfOneAlbumSaveEachPictureOnce) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "pictures";
  const fs::path albumFolder = dir / "127.0.0.1" / "album";
  std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}};
  for (const auto& [name, value] : fixture_.Environment()) env.emplace(name, value);
  album_.Set({"a", "b", "c", "d", "e", "f"});
  album_.SetDelayMs(150);
  CliProcess first(Download(dir, {"--new-only", "--tasks", "1"}), env);
  ASSERT_TRUE(first.ReadUntil([](const std::string& out) { return out.find("\"saved\"") != std::string::npos; }, 60000));
  const CliResult second = Run(Download(dir, {"--new-only"}), env);
  const CliResult firstResult = first.Wait();
  EXPECT_EQ(firstResult.status, 0) << firstResult.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("another program is downloading into " + (albumFolder / "").string()), std::string::npos)
      << second.err;
  EXPECT_EQ(Count(firstResult, "saved"), 6);
  EXPECT_EQ(Count(second, "saved"), 0) << second.out;
  EXPECT_EQ(Count(second, "archived"), 6) << second.out;
  EXPECT_EQ(Files(albumFolder).size(), 6u);
}

// The same pictures under other addresses, into the same album folder: each is fetched, found
// to be a file the folder holds (by its content) and not kept again, and its new address is
// recorded beside the old one.
TEST_F(CliArchiveTest, ThePicturesOfAnAlbumUnderOtherAddressesAreKeptOnce) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "pictures";
  const fs::path albumFolder = dir / "127.0.0.1" / "album";
  const std::map<std::string, std::string> env = {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}};
  album_.Set({"a", "b", "c"});
  ASSERT_EQ(Run(Download(dir), env).status, 0);
  const std::map<std::string, std::string> first = Files(albumFolder);
  ASSERT_EQ(first.size(), 3u);
  album_.SetQuery("?mirror=1");
  album_.Set({"a", "b", "c", "d"});
  const CliResult again = Run(Download(dir, {"--new-only"}), env);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Count(again, "saved"), 1) << again.out;
  EXPECT_EQ(Count(again, "archived"), 3) << again.out;
  std::map<std::string, std::string> files = Files(albumFolder);
  EXPECT_EQ(files.size(), 4u);
  for (const auto& [name, picture] : first) EXPECT_EQ(files[name], picture);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const auto& file) { return file.second == "d"; }), 1);
  std::unique_ptr<archive::Archive> archive = archive::Archive::Open(env.at("MOQUE_ARCHIVE"), nullptr);
  ASSERT_TRUE(archive);
  const std::string base = album_.Address().substr(0, album_.Address().rfind('/'));
  EXPECT_EQ(archive->Find("web", base + "/p/b.jpg?mirror=1"), (albumFolder / "00002.jpg").string());
  // Known now under both addresses: nothing is fetched.
  const CliResult third = Run(Download(dir, {"--new-only"}), env);
  EXPECT_EQ(Count(third, "archived"), 4) << third.out;
}

// A page of an album's walk that is still refused after the longest wait ends the reading as
// failed: the pictures read before it are saved, and the run says so and ends with status 1.
TEST_F(CliArchiveTest, AWalkPageStillRefusedFailsTheRun) {
  httplib::Server server;
  server.Get("/album.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><head><title>album</title><link rel=\"next\" href=\"/page2.html\"></head><body>"
                         "<img src=\"/p/a.jpg\" alt=\"a\"></body></html>",
                         "text/html; charset=utf-8");
  });
  server.Get("/page2.html", [](const httplib::Request&, httplib::Response& response) {
    response.status = 429;
    response.set_header("Retry-After", "1");
  });
  server.Get("/p/a.jpg", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("picture a", "image/jpeg");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  TempFolder folder;
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/album.html";
  const CliResult result = Run({"download", "--kind", "web", "--user", address, "--albums", "1", "--dir",
                                (folder.Path() / "pictures").string(), "--json", "--max-wait", "1"},
                               {{"MOQUE_ARCHIVE", folder.File("archive.sqlite3")}});
  server.stop();
  serving.join();
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(Count(result, "saved"), 1) << result.out;
  bool said = false;
  for (const json& line : result.Json())
    said = said || (line.value("type", "") == "error" && line.value("error", "").find("still refused") != std::string::npos);
  EXPECT_TRUE(said) << result.out;
}

}  // namespace
}  // namespace moque::test
