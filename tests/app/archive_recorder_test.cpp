// The recorder under many workers at once: a picture's end is told on only once the
// picture is in the archive, a write that fails lets every waiting caller go on, and the
// pictures a killed program saved after its last commit are recorded by the next one.
#include "app/archive_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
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

// What the recorder tells on: each end with whether the archive held it by then.
class Told : public download::EngineListener {
 public:
  explicit Told(Archive& archive) : archive_(archive) {}
  void OnPictureEnded(const PictureOutcome& outcome) override {
    const bool held = archive_.Holds("web", outcome.address);
    std::lock_guard lock(mutex_);
    ++ends_;
    if (!held) ++unheld_;
  }
  void OnRunEnded(bool) override {
    std::lock_guard lock(mutex_);
    endsAtRunEnd_ = ends_;
  }
  int Ends() {
    std::lock_guard lock(mutex_);
    return ends_;
  }
  int Unheld() {
    std::lock_guard lock(mutex_);
    return unheld_;
  }
  int EndsAtRunEnd() {
    std::lock_guard lock(mutex_);
    return endsAtRunEnd_;
  }

 private:
  Archive& archive_;
  std::mutex mutex_;
  int ends_ = 0, unheld_ = 0, endsAtRunEnd_ = -1;
};

std::string Address(int w, int i) { return "http://pic/" + std::to_string(w) + "-" + std::to_string(i) + ".jpg"; }

TEST(ArchiveRecorderTest, EveryPictureIsInTheArchiveWhenItsEndIsToldOn) {
  TempFolder folder;
  std::unique_ptr<Archive> archive = Archive::Open(folder.File("archive.sqlite3"), nullptr);
  ASSERT_TRUE(archive);
  Told told(*archive);
  ArchiveRecorder recorder(archive.get(), nullptr);
  recorder.PassOn(&told);
  recorder.BeginRun("web", "alice");
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 60; ++i) {
        recorder.OnPictureEnded(Saved(Address(w, i)));
        if (i % 10 == 0) {
          PictureOutcome failed = Saved(Address(w, i) + "?failed");
          failed.status = PictureOutcome::Status::Failed;
          recorder.OnPictureEnded(failed);  // told on too, and never recorded
        }
      }
    });
  for (std::thread& worker : workers) worker.join();
  // The run's end comes after every picture's.
  recorder.OnRunEnded(false);
  EXPECT_EQ(told.EndsAtRunEnd(), kWorkers * 66);
  EXPECT_EQ(told.Unheld(), kWorkers * 6);  // the failed ones
  EXPECT_TRUE(recorder.Recording());
  std::vector<std::string> all;
  for (int w = 0; w < kWorkers; ++w)
    for (int i = 0; i < 60; ++i) all.push_back(Address(w, i));
  for (const auto& path : archive->FindAll("web", all)) EXPECT_TRUE(path.has_value());
  EXPECT_FALSE(archive->Holds("web", Address(0, 0) + "?failed"));
  // Nothing is left in the run's journal once everything is committed.
  int journals = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    if (entry.path().filename().string().find(".pending.") != std::string::npos) {
      ++journals;
      EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u);
    }
  EXPECT_EQ(journals, 1);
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
  recorder.Flush();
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
    for (std::thread& worker : workers) worker.join();
    recorder.Flush();  // none is left waiting
  }
  EXPECT_EQ(told.load(), 1);
  EXPECT_FALSE(recorder.Recording());
  recorder.OnPictureEnded(Saved("http://pic/after.jpg"));
  recorder.Flush();
  EXPECT_FALSE(archive->Holds("web", "http://pic/after.jpg"));
  EXPECT_TRUE(archive->Holds("web", "http://pic/kept.jpg"));
}


// The same content saved twice in a folder is found while the first picture's group still
// waits for its commit, and among the pictures an earlier run recorded there; another
// folder's, or a file changed since, is no copy.
TEST(ArchiveRecorderTest, ACopyIsFoundBeforeAndAfterItsCommit) {
  TempFolder folder;
  const std::string path = folder.File("archive.sqlite3");
  std::unique_ptr<Archive> archive = Archive::Open(path, nullptr);
  ASSERT_TRUE(archive);
  const std::string album = folder.Path().string() + "/album/";
  std::filesystem::create_directories(album);
  WriteWholeFile(album + "a.jpg", "picture a");
  PictureOutcome a = Saved("http://pic/a.jpg");
  a.path = album + "a.jpg";
  a.size = 9;
  a.sha256 = std::string(64, 'c');
  {
    ArchiveRecorder recorder(archive.get(), nullptr);
    recorder.BeginRun("web", "alice");
    EXPECT_EQ(recorder.HeldCopy(album, a.sha256, 9), "");  // nothing there yet
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &lock), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    recorder.OnPictureEnded(a);  // its commit waits for the lock
    EXPECT_EQ(recorder.HeldCopy(album, a.sha256, 9), a.path);
    EXPECT_EQ(recorder.HeldCopy(album, a.sha256, 10), "");  // not that file's size
    EXPECT_EQ(recorder.HeldCopy(folder.Path().string() + "/other/", a.sha256, 9), "");
    EXPECT_EQ(recorder.HeldCopy(album, std::string(64, 'd'), 9), "");
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    recorder.Flush();
    EXPECT_TRUE(archive->Holds("web", "http://pic/a.jpg"));
  }
  ArchiveRecorder next(archive.get(), nullptr);
  EXPECT_EQ(next.HeldCopy(album, a.sha256, 9), a.path);
}

constexpr int kKilledPictures = 12;

// One byte through a pipe, as the two processes below wait for each other.
void Send(int fd, char c) { ASSERT_EQ(::write(fd, &c, 1), 1); }
char Receive(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

// The program the test below kills: records an album, then saves the pictures and tells
// their ends while the other holds the archive's write lock. Only in that role.
TEST(ArchiveRecorderTest, KilledProgramsRole) {
  const char* role = std::getenv("MOQUE_KILLED_RECORDER");
  if (role == nullptr) GTEST_SKIP() << "started by AKilledProgramsUncommittedPicturesAreRecordedByTheNext";
  std::vector<std::string> parts;
  std::stringstream lines(role);
  for (std::string line; std::getline(lines, line);) parts.push_back(line);
  ASSERT_EQ(parts.size(), 4u);
  const std::string path = parts[0], folder = parts[1];
  const int toParent = std::stoi(parts[2]), fromParent = std::stoi(parts[3]);
  std::unique_ptr<Archive> archive = Archive::Open(path, nullptr);
  ArchiveRecorder recorder(archive.get(), nullptr);
  archive::AlbumRecord album;
  album.kind = "web";
  album.owner = "alice";
  album.address = "http://pic/";
  album.name = "album";
  recorder.BeginAlbum(album);
  Send(toParent, 'a');
  if (Receive(fromParent) != 'g') std::_Exit(1);
  for (int i = 0; i < kKilledPictures; ++i) {
    const std::string file = folder + "/" + std::to_string(i) + ".jpg";
    WriteWholeFile(file, std::string(100 + i, 'p'));
    PictureOutcome outcome = Saved("http://pic/" + std::to_string(i) + ".jpg");
    outcome.path = file;
    outcome.size = 100 + i;
    recorder.OnPictureEnded(outcome);
  }
  Send(toParent, 'e');
  Receive(fromParent);  // killed while it waits here
  std::_Exit(1);
}

// A program killed with SIGKILL after saving pictures whose group was not yet committed:
// the next program that opens the archive finds their files on disk and records them, so
// `--new-only` does not fetch them again. The killed program's commit is held back by a
// write lock on the archive that this process takes.
TEST(ArchiveRecorderTest, AKilledProgramsUncommittedPicturesAreRecordedByTheNext) {
  TempFolder folder;
  const std::string path = folder.File("archive.sqlite3");
  ASSERT_TRUE(Archive::Open(path, nullptr));  // made before the two programs meet in it
  constexpr int kPictures = kKilledPictures;
  auto file = [&folder](int i) { return folder.File(std::to_string(i) + ".jpg"); };
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  // The child is this test program started afresh (a fork alone would carry the threads of
  // the tests before it), in the role below.
  const std::string role = path + "\n" + folder.Path().string() + "\n" + std::to_string(fromChild[1]) + "\n" +
                           std::to_string(toChild[0]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("MOQUE_KILLED_RECORDER", role.c_str(), 1);
    ::execl("/proc/self/exe", "archive_recorder_test", "--gtest_filter=ArchiveRecorderTest.KilledProgramsRole",
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // Should a check fail early, the child does not outlive the test.
  struct Reaped {
    pid_t pid;
    ~Reaped() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaped{child};
  ASSERT_EQ(Receive(fromChild[0]), 'a');
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Send(toChild[1], 'g');
  ASSERT_EQ(Receive(fromChild[0]), 'e');
  // Every file is on disk, none of them committed: the child is killed now.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  reaped.pid = 0;  // reaped
  ASSERT_TRUE(WIFSIGNALED(status));
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(lock);

  // A file gone, or changed, since is not taken for its picture.
  std::filesystem::remove(file(0));
  WriteWholeFile(file(1), "changed");
  std::unique_ptr<Archive> archive = Archive::Open(path, nullptr);
  ASSERT_TRUE(archive);
  EXPECT_FALSE(archive->Holds("web", "http://pic/5.jpg"));
  ArchiveRecorder next(archive.get(), nullptr);
  std::vector<download::PictureJob> jobs(kPictures);
  for (int i = 0; i < kPictures; ++i) jobs[i].address = "http://pic/" + std::to_string(i) + ".jpg";
  next.MarkArchived(jobs, "web");
  for (int i = 0; i < kPictures; ++i) EXPECT_EQ(jobs[i].archived, i >= 2) << i;
  EXPECT_EQ(archive->Find("web", "http://pic/7.jpg").value_or(""), file(7));
  const auto albums = archive->Albums();
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0].pictures, kPictures - 2);  // in the album the killed program was running
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".pending."), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace moque::test
