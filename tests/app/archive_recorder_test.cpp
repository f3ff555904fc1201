// The recorder under many workers at once: a picture's end is told on only once the
// picture is in the archive, and a write that fails lets every waiting worker go on.
#include "app/archive_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace moque::test {
namespace {

using archive::Archive;
using download::PictureOutcome;

PictureOutcome Saved(const std::string& address) {
  PictureOutcome outcome;
  outcome.status = PictureOutcome::Status::Saved;
  outcome.album = "album";
  outcome.address = address;
  outcome.path = "/pictures/" + address.substr(address.rfind('/') + 1);
  outcome.size = 20480;
  outcome.sha256 = std::string(64, 'a');
  return outcome;
}

constexpr int kWorkers = 8;

TEST(ArchiveRecorderTest, EveryPictureIsInTheArchiveWhenItsEndReturns) {
  TempFolder folder;
  std::unique_ptr<Archive> archive = Archive::Open(folder.File("archive.sqlite3"), nullptr);
  ASSERT_TRUE(archive);
  ArchiveRecorder recorder(archive.get(), nullptr);
  recorder.BeginRun("web", "alice");
  std::atomic<int> missing{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 60; ++i) {
        const std::string address = "http://pic/" + std::to_string(w) + "-" + std::to_string(i) + ".jpg";
        recorder.OnPictureEnded(Saved(address));
        if (!archive->Holds("web", address)) ++missing;
      }
    });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_TRUE(recorder.Recording());
  std::vector<std::string> all;
  for (int w = 0; w < kWorkers; ++w)
    for (int i = 0; i < 60; ++i) all.push_back("http://pic/" + std::to_string(w) + "-" + std::to_string(i) + ".jpg");
  for (const auto& path : archive->FindAll("web", all)) EXPECT_TRUE(path.has_value());
}

TEST(ArchiveRecorderTest, AFailedWriteIsToldOnceAndReleasesEveryWorker) {
  TempFolder folder;
  const std::string path = folder.File("archive.sqlite3");
  std::unique_ptr<Archive> archive = Archive::Open(path, nullptr);
  ASSERT_TRUE(archive);
  std::atomic<int> told{0};
  ArchiveRecorder recorder(archive.get(), [&told](const std::string&) { ++told; });
  recorder.BeginRun("web", "alice");
  recorder.OnPictureEnded(Saved("http://pic/kept.jpg"));
  ASSERT_TRUE(archive->Holds("web", "http://pic/kept.jpg"));
  {
    struct stat wal {};
    ::stat((path + "-wal").c_str(), &wal);
    FileSizeLimit full(static_cast<rlim_t>(wal.st_size));
    ASSERT_TRUE(full.Set());
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&, w] {
        // Long addresses fill the room left at once.
        for (int i = 0; i < 20; ++i)
          recorder.OnPictureEnded(Saved("http://pic/" + std::string(2000, 'x') + std::to_string(w * 100 + i) + ".jpg"));
      });
    for (std::thread& worker : workers) worker.join();  // none is left waiting
  }
  EXPECT_EQ(told.load(), 1);
  EXPECT_FALSE(recorder.Recording());
  recorder.OnPictureEnded(Saved("http://pic/after.jpg"));
  EXPECT_FALSE(archive->Holds("web", "http://pic/after.jpg"));
  EXPECT_TRUE(archive->Holds("web", "http://pic/kept.jpg"));
}

}  // namespace
}  // namespace moque::test
