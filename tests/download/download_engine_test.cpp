// The engine through its public header alone, as a program that embeds it: jobs and options
// in, events out, against a local picture server.
#include "download/download_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "picture_server.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

using download::DownloadEngine;
using download::PictureJob;
using download::PictureOutcome;
using download::RunOptions;
using Kind = PictureServer::Kind;
using Status = PictureOutcome::Status;

// Every event, in the order it came; hooks let a case act at a given moment.
class Recorder : public download::EngineListener {
 public:
  void OnRowState(const PictureJob& job, RowState state) override {
    if (onRowState) onRowState(job, state);
  }
  void OnProgress(int percent) override {
    std::lock_guard lock(mutex);
    progress.push_back(percent);
  }
  void OnPictureEnded(const PictureOutcome& outcome) override {
    {
      std::lock_guard lock(mutex);
      outcomes.push_back(outcome);
      events.push_back("ended " + std::to_string(outcome.row));
    }
    if (onPictureEnded) onPictureEnded(outcome);
  }
  void OnRunEnded(bool stopped) override {
    std::lock_guard lock(mutex);
    events.push_back(stopped ? "run stopped" : "run over");
  }

  std::function<void(const PictureJob&, RowState)> onRowState;
  std::function<void(const PictureOutcome&)> onPictureEnded;
  std::mutex mutex;
  std::vector<PictureOutcome> outcomes;
  std::vector<std::string> events;
  std::vector<int> progress;
};

class DownloadEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.AddListener(recorder);
    options.saveFolder = temp.Path().string();
    options.userFolder = "owner";
  }
  void TearDown() override {
    engine.Stop();
    engine.WaitIdle(30000);
    engine.RemoveListener(recorder);
  }
  // The picture "<row>.jpg" (or name) of the server's folder.
  PictureJob Job(int row, const std::string& name = "") {
    return {row, "Trip", "t" + std::to_string(row), server.Url(Path(name.empty() ? std::to_string(row) + ".jpg" : name)),
            ""};
  }
  std::string Path(const std::string& name) const { return serverFolder + name; }
  std::vector<PictureJob> Jobs(int count) {
    std::vector<PictureJob> jobs;
    for (int i = 0; i < count; ++i) jobs.push_back(Job(i));
    return jobs;
  }
  std::filesystem::path Album() const { return temp.Path() / "owner" / "Trip"; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Album(), ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Outcomes by row.
  std::vector<PictureOutcome> Outcomes() {
    std::lock_guard lock(recorder.mutex);
    std::vector<PictureOutcome> outcomes = recorder.outcomes;
    std::sort(outcomes.begin(), outcomes.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
    return outcomes;
  }

  PictureServer server;
  std::string serverFolder = "/p/";
  TempFolder temp;
  Recorder recorder;
  RunOptions options;
  DownloadEngine engine;  // last: it waits for its pictures before the rest goes
};

TEST_F(DownloadEngineTest, QueueRuns) {
  enum class Action { None, StopAtTheFirstEnd, SingleDuringTheRun };
  struct Case {
    const char* name;
    DuplicatePolicy policy;
    int pictures;
    int tasks;
    std::vector<std::string> existing;  // files in the album folder before the run
    std::vector<std::pair<std::string, PictureServer::Rule>> rules;
    Action action;
    bool over;  // RunQueue's answer
    std::vector<Status> statuses;  // by row
    std::vector<std::string> reasons;  // by row: why it failed, "" when it did not
    std::vector<std::string> files;
  } cases[] = {
      {"saved", DuplicatePolicy::Rename, 2, 5, {}, {}, Action::None, true,
       {Status::Saved, Status::Saved}, {"", ""}, {"00001.jpg", "00002.jpg"}},
      {"failed with its reason", DuplicatePolicy::Rename, 2, 5, {}, {{"1.jpg", {2000, {{Kind::NotFound}}}}},
       Action::None, true, {Status::Saved, Status::Failed}, {"", "HTTP status 404"}, {"00001.jpg"}},
      {"skipped", DuplicatePolicy::Skip, 2, 5, {"00001.jpg"}, {}, Action::None, true,
       {Status::Skipped, Status::Saved}, {"", ""}, {"00001.jpg", "00002.jpg"}},
      {"a rename tail", DuplicatePolicy::Rename, 2, 5, {"00001.jpg"}, {}, Action::None, true,
       {Status::Saved, Status::Saved}, {"", ""}, {"00001-0001.jpg", "00001.jpg", "00002.jpg"}},
      {"overwrite", DuplicatePolicy::Overwrite, 2, 5, {"00001.jpg"}, {}, Action::None, true,
       {Status::Saved, Status::Saved}, {"", ""}, {"00001.jpg", "00002.jpg"}},
      // One task: the stop told at the first picture's end leaves the rest unstarted.
      {"a stop mid-run", DuplicatePolicy::Rename, 4, 1, {}, {}, Action::StopAtTheFirstEnd, false,
       {Status::Saved}, {""}, {"00001.jpg"}},
      // The single picture (row 9) is slower than the queue's: the run ends after it.
      {"a single picture during a queue run", DuplicatePolicy::Rename, 1, 5, {},
       {{"0.jpg", {2000, {{Kind::Normal, 100}}}}, {"s.jpg", {2000, {{Kind::Normal, 600}}}}},
       Action::SingleDuringTheRun, true, {Status::Saved, Status::Saved}, {"", ""}, {"00001.jpg", "00010.jpg"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serverFolder = "/case" + std::to_string(++k) + "/";
    std::filesystem::remove_all(temp.Path() / "owner");
    std::filesystem::create_directories(Album());
    for (const std::string& name : c.existing) WriteWholeFile((Album() / name).string(), "kept");
    for (const auto& [name, rule] : c.rules) server.SetRule(Path(name), rule);
    {
      std::lock_guard lock(recorder.mutex);
      recorder.outcomes.clear();
      recorder.events.clear();
      recorder.progress.clear();
    }
    options.duplicatePolicy = c.policy;
    options.taskCount = c.tasks;
    std::once_flag single;
    recorder.onRowState = [&](const PictureJob& job, RowState state) {
      if (c.action == Action::SingleDuringTheRun && job.row == 0 && state == RowState::Waiting())
        std::call_once(single, [&] { EXPECT_TRUE(engine.StartPicture(Job(9, "s.jpg"), options)); });
    };
    recorder.onPictureEnded = [&](const PictureOutcome&) {
      if (c.action == Action::StopAtTheFirstEnd) engine.Stop();
    };
    engine.ClearStop();

    EXPECT_EQ(engine.RunQueue(Jobs(c.pictures), options), c.over);
    ASSERT_TRUE(engine.WaitIdle(30000));
    EXPECT_TRUE(engine.Idle());
    std::vector<PictureOutcome> outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), c.statuses.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i].status, c.statuses[i]) << i;
      EXPECT_EQ(outcomes[i].reason.Failed() ? outcomes[i].reason.Text() : "", c.reasons[i]) << i;
      if (outcomes[i].status == Status::Saved)
        EXPECT_EQ(ReadWholeFile(outcomes[i].path),
                  server.BodyOf(Path(c.action == Action::SingleDuringTheRun && i == 1 ? "s.jpg"
                                                                                      : std::to_string(i) + ".jpg")));
    }
    EXPECT_EQ(Files(), c.files);
    std::lock_guard lock(recorder.mutex);
    // The run's end is told once, after every picture of it (and the single one).
    EXPECT_EQ(recorder.events.back(), c.over ? "run over" : "run stopped");
    EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                            [](const std::string& e) { return e.rfind("run ", 0) == 0; }),
              1);
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
    if (c.over) EXPECT_EQ(recorder.progress.back(), 100);
  }
}

// The prefix and suffix are taken as each picture starts, so a change during a run names
// the pictures that start after it.
TEST_F(DownloadEngineTest, NamePartsAreTakenForEachPicture) {
  options.taskCount = 1;
  engine.SetNameParts("", "");
  recorder.onPictureEnded = [&](const PictureOutcome& outcome) {
    if (outcome.row == 0) engine.SetNameParts("p_", "_s");
  };
  EXPECT_TRUE(engine.RunQueue(Jobs(3), options));
  EXPECT_EQ(Files(), (std::vector<std::string>{"00001.jpg", "p_00002_s.jpg", "p_00003_s.jpg"}));
}

// Each queue run gives back the claims of the one before, so the same names are free again.
TEST_F(DownloadEngineTest, ClaimsLastOneRun) {
  options.duplicatePolicy = DuplicatePolicy::Overwrite;
  EXPECT_TRUE(engine.RunQueue(Jobs(2), options));
  EXPECT_EQ(engine.ClaimedPaths().size(), 2u);
  EXPECT_TRUE(engine.RunQueue(Jobs(1), options));
  EXPECT_EQ(engine.ClaimedPaths(), std::vector<std::string>{(Album() / "00001.jpg").string()});
  EXPECT_EQ(Files(), (std::vector<std::string>{"00001.jpg", "00002.jpg"}));
}

}  // namespace
}  // namespace moque::test
