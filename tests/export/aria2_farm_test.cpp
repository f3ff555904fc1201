#include "export/aria2_farm.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "download/picture_server.h"
#include "export/aria2_notices.h"
#include "export/aria2_spread.h"
#include "support/aria2_daemon.h"

namespace moque {
namespace {

namespace fs = std::filesystem;

// ---- spreading by capacity ----

TEST(Aria2Spread, SharesFollowFreeCapacityAndAlbumsStayTogether) {
  auto albums = [](std::vector<std::pair<std::string, int>> sizes) {
    std::vector<std::string> pictures;
    for (const auto& [name, count] : sizes) pictures.insert(pictures.end(), static_cast<size_t>(count), name);
    return pictures;
  };
  struct Case {
    const char* name;
    std::vector<std::string> pictures;
    std::vector<Aria2Capacity> daemons;
    std::vector<int> perDaemon;                 // pictures each daemon gets
    std::map<std::string, int> albumOnDaemon;   // albums expected whole on one daemon
  } cases[] = {
      {"alike: one album each", albums({{"a", 10}, {"b", 10}, {"c", 10}}), {{5, 0, 0}, {5, 0, 0}, {5, 0, 0}},
       {10, 10, 10}, {{"a", 0}, {"b", 1}, {"c", 2}}},
      {"a full daemon gets nothing", albums({{"a", 10}, {"b", 10}, {"c", 10}}), {{10, 0, 0}, {5, 4, 1}, {5, 0, 0}},
       {20, 0, 10}, {{"a", 0}, {"b", 0}, {"c", 2}}},
      {"none free: by size", albums({{"a", 6}, {"b", 3}}), {{4, 4, 9}, {2, 2, 0}}, {6, 3}, {{"a", 0}, {"b", 1}}},
      {"one big album is split", albums({{"a", 30}}), {{5, 0, 0}, {5, 0, 0}, {5, 0, 0}}, {10, 10, 10}, {}},
      {"rounding", albums({{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}), {{3, 0, 0}, {3, 0, 0}, {3, 0, 0}}, {2, 1, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> where = SpreadPictures(c.pictures, c.daemons);
    ASSERT_EQ(where.size(), c.pictures.size());
    std::vector<int> counts(c.daemons.size(), 0);
    for (int d : where) ++counts[static_cast<size_t>(d)];
    EXPECT_EQ(counts, c.perDaemon);
    for (const auto& [album, daemon] : c.albumOnDaemon) {
      for (size_t p = 0; p < where.size(); ++p) {
        if (c.pictures[p] == album) {
          EXPECT_EQ(where[p], daemon) << album;
        }
      }
    }
  }
  EXPECT_TRUE(SpreadPictures({"a"}, {}).empty());
}

TEST(Aria2Spread, CapacityComesFromAria2sStringNumbers) {
  const Aria2Capacity capacity = CapacityFromAnswers({{"max-concurrent-downloads", "8"}, {"dir", "/x"}},
                                                     {{"numActive", "3"}, {"numWaiting", "2"}});
  EXPECT_EQ(capacity.maxConcurrent, 8);
  EXPECT_EQ(capacity.Free(), 3);
  EXPECT_EQ(CapacityFromAnswers(nullptr, {{"numActive", "9"}}).Free(), 0);  // default 5, never below 0
  EXPECT_EQ(CapacityFromAnswers({{"max-concurrent-downloads", "x"}}, nullptr).maxConcurrent, 5);
}

// ---- a farm of real daemons ----

class Recorder : public FarmListener {
 public:
  void OnPictureEnded(const FarmOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    outcomes_[outcome.picture] = outcome;
  }
  void OnEndpointNote(const std::string& endpoint, const std::string& text) override {
    std::lock_guard lock(mutex_);
    notes_.push_back(endpoint + " " + text);
  }
  std::map<int, FarmOutcome> Outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::vector<std::string> Notes() {
    std::lock_guard lock(mutex_);
    return notes_;
  }

 private:
  std::mutex mutex_;
  std::map<int, FarmOutcome> outcomes_;
  std::vector<std::string> notes_;
};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class Aria2FarmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Aria2Installed()) GTEST_SKIP() << "aria2c is not installed (tools/setup.sh)";
    std::string pattern = (fs::temp_directory_path() / "moque-farm-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    target_ = dir_ / "pictures";
    fs::create_directories(target_);
  }
  void TearDown() override {
    daemons_.clear();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  test::Aria2Daemon& StartDaemon(const std::string& secret, std::vector<std::string> extraArgs = {}) {
    const fs::path home = dir_ / ("daemon" + std::to_string(daemons_.size()));
    fs::create_directories(home);
    daemons_.push_back(std::make_unique<test::Aria2Daemon>(secret, home.string(), std::move(extraArgs)));
    EXPECT_TRUE(daemons_.back()->Start());
    return *daemons_.back();
  }
  std::vector<FarmPicture> Pictures(int albums, int perAlbum) {
    std::vector<FarmPicture> pictures;
    for (int a = 0; a < albums; ++a)
      for (int p = 0; p < perAlbum; ++p) {
        const std::string name = "a" + std::to_string(a) + "p" + std::to_string(p);
        pictures.push_back({static_cast<int>(pictures.size()), "album" + std::to_string(a), name,
                            server_.Url("/" + name + ".jpg"), "", target_.string()});
      }
    return pictures;
  }
  // Every picture saved exactly once under its own name with the server's bytes, nothing else.
  void ExpectEverySavedOnce(const std::vector<FarmPicture>& pictures, Recorder& recorder) {
    const std::map<int, FarmOutcome> outcomes = recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), pictures.size());
    for (const auto& [index, outcome] : outcomes) {
      EXPECT_EQ(outcome.status, FarmOutcome::Status::Saved) << index << " " << outcome.error;
      EXPECT_EQ(fs::path(outcome.path), target_ / (pictures[static_cast<size_t>(index)].title + ".jpg"));
    }
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(target_)) {
      ++files;
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(ReadWhole(entry.path()), server_.BodyOf("/" + name)) << name;
    }
    EXPECT_EQ(files, pictures.size());
  }

  fs::path dir_, target_;
  test::PictureServer server_;
  std::vector<std::unique_ptr<test::Aria2Daemon>> daemons_;
  FarmOptions options_{std::chrono::milliseconds(100), std::chrono::milliseconds(1500), 5000, 1024 * 1024};
};

TEST_F(Aria2FarmTest, ADaemonKilledMidwayLosesNothingAndNothingIsSavedTwice) {
  const std::string secret = "farm-secret";
  std::vector<Aria2Endpoint> endpoints;
  for (int i = 0; i < 3; ++i) endpoints.push_back({StartDaemon(secret).Endpoint(), secret});
  // Every answer waits at the gate: each daemon's first pictures are in transfer when one dies.
  test::PictureServer::Rule held;
  held.size = 20000;
  held.steps = {test::PictureServer::Step{test::PictureServer::Kind::Normal, 0, true}};
  server_.SetDefault(held);
  const std::vector<FarmPicture> pictures = Pictures(3, 10);

  Aria2Farm farm(endpoints, options_);
  Recorder recorder;
  ASSERT_EQ(farm.Connect(recorder), 3);
  const FarmHandOff handed = farm.Hand(pictures, recorder);
  EXPECT_EQ(handed.accepted, 30);
  ASSERT_TRUE(server_.WaitForWaiting(15));  // five transfers on each daemon
  daemons_[1]->Stop();
  std::thread follow([&] { farm.Follow(recorder); });
  // The gate opens once the dead daemon's pictures have gone to the others.
  for (int i = 0; i < 600; ++i) {
    const std::vector<std::string> notes = recorder.Notes();
    if (std::any_of(notes.begin(), notes.end(), [](const std::string& n) { return n.find("stopped answering") != std::string::npos; }))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server_.Release();
  follow.join();
  ExpectEverySavedOnce(pictures, recorder);
  for (const auto& [index, outcome] : recorder.Outcomes()) EXPECT_NE(outcome.endpoint, endpoints[1].url);
  EXPECT_TRUE(farm.Pending().empty());
}

TEST_F(Aria2FarmTest, ADaemonRefusingTheSecretIsNamedAndLeftOut) {
  const std::string good = StartDaemon("right").Endpoint();
  const std::string refusing = StartDaemon("other").Endpoint();
  Aria2Farm farm({{refusing, "right"}, {good, "right"}}, options_);
  Recorder recorder;
  std::vector<std::string> errors;
  ASSERT_EQ(farm.Connect(recorder, &errors), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], refusing + ": Unauthorized");
  const std::vector<FarmPicture> pictures = Pictures(2, 3);
  EXPECT_EQ(farm.Hand(pictures, recorder).accepted, 6);
  farm.Follow(recorder);
  ExpectEverySavedOnce(pictures, recorder);
  for (const std::string& note : recorder.Notes()) EXPECT_EQ(note.find("right"), std::string::npos) << note;
}

TEST_F(Aria2FarmTest, AFailedPictureIsTriedOnceOnAnotherDaemonThenReportedWithAria2sError) {
  // One daemon can reach nothing (its proxy is a closed port); the other can.
  const std::string broken = StartDaemon("", {"--all-proxy=http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()),
                                              "--max-tries=1"})
                                 .Endpoint();
  const std::string working = StartDaemon("", {"--max-tries=1"}).Endpoint();
  std::vector<FarmPicture> pictures = Pictures(2, 3);
  test::PictureServer::Rule missing;
  missing.steps = {test::PictureServer::Step{test::PictureServer::Kind::NotFound}};
  server_.SetRule("/gone.jpg", missing);
  pictures.push_back({6, "album1", "gone", server_.Url("/gone.jpg"), "", target_.string()});

  Aria2Farm farm({{broken, ""}, {working, ""}}, options_);
  Recorder recorder;
  ASSERT_EQ(farm.Connect(recorder), 2);
  EXPECT_EQ(farm.Hand(pictures, recorder).accepted, 7);
  farm.Follow(recorder);
  std::map<int, FarmOutcome> outcomes = recorder.Outcomes();
  ASSERT_EQ(outcomes.size(), 7u);
  const FarmOutcome gone = outcomes[6];
  EXPECT_EQ(gone.status, FarmOutcome::Status::Failed);
  EXPECT_EQ(gone.error.rfind("aria2 error ", 0), 0u) << gone.error;
  outcomes.erase(6);
  int moved = 0;
  for (const auto& [index, outcome] : outcomes) {
    EXPECT_EQ(outcome.status, FarmOutcome::Status::Saved) << index << " " << outcome.error;
    EXPECT_EQ(outcome.endpoint, working);
    moved += pictures[static_cast<size_t>(index)].album == "album0";  // the album the broken daemon had
  }
  EXPECT_GT(moved, 0);
  EXPECT_FALSE(fs::exists(target_ / "gone.jpg"));
}

TEST_F(Aria2FarmTest, NotificationsNameTheDownloadsThatEnded) {
  test::Aria2Daemon& daemon = StartDaemon("s");
  Aria2Notices notices;
  EXPECT_FALSE(notices.Open("https://127.0.0.1:" + std::to_string(daemon.Port()) + "/jsonrpc", 2000));
  ASSERT_TRUE(notices.Open(daemon.Endpoint(), 2000));
  const nlohmann::json gid =
      daemon.Call("aria2.addUri", {nlohmann::json::array({server_.Url("/one.jpg")}), {{"dir", target_.string()}}});
  ASSERT_TRUE(gid.is_string());
  std::vector<std::string> ended;
  for (int i = 0; i < 200 && ended.empty(); ++i) {
    pollfd entry{notices.Fd(), POLLIN, 0};
    if (::poll(&entry, 1, 100) > 0) {
      ASSERT_TRUE(notices.ReadArrived(&ended));
    }
  }
  EXPECT_EQ(ended, std::vector<std::string>{gid.get<std::string>()});
  daemon.Stop();
  std::vector<std::string> none;
  pollfd entry{notices.Fd(), POLLIN, 0};
  ASSERT_GT(::poll(&entry, 1, 5000), 0);
  EXPECT_FALSE(notices.ReadArrived(&none));  // the daemon went away: the follow looks instead
  EXPECT_FALSE(notices.IsOpen());
}

}  // namespace
}  // namespace moque
