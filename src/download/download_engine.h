// The download engine: a list of picture jobs in, events out. A front end (or a test, or a
// benchmark) owns one engine, tells it which listeners to inform, and runs queues of jobs or
// single pictures on it. The engine knows no window: what a state, a progress or an outcome
// looks like to a user is the listener's business.
//
// Threads. RunQueue blocks its caller until the run is over; the pictures are saved on
// threads the engine starts (at most the task count for a queue, one for StartPicture).
// SavePicture saves on the caller's thread. Stop, SetNameParts, Idle and the accessors may be
// called from any thread at any time, and so may AddListener and RemoveListener: once
// RemoveListener returns, the listener is told nothing more.
//
// Events. OnRowState, OnProgress and OnPictureEnded arrive on the thread that saves the
// picture (a worker, or the caller of SavePicture); OnRunEnded arrives on the thread that
// called RunQueue, once per call, before it returns. The engine holds none of its locks
// while it tells a listener, so a listener may take its time (or call the window) without
// holding up another worker. From inside an event a listener may call Stop, SetNameParts,
// StartPicture and the accessors, but not RunQueue, SavePicture or the listener methods.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/row_state.h"
#include "download/run_options.h"
#include "http/failure_reason.h"

namespace moque::download {

// One picture to save. Texts are GBK.
struct PictureJob {
  int row = 0;  // the picture's place in its list, from 0 (the sequence number's source)
  std::string album;
  std::string title;
  std::string address;
  std::string referer;  // "" for none
  // The sequence number its name takes; 0 for the row's (row + 1).
  int number = 0;
  // Already downloaded in an earlier run (the download archive holds it): it is not
  // requested and ends as Archived.
  bool archived = false;
};

// The choices of a run. Texts are GBK.
struct RunOptions {
  std::string saveFolder;
  std::string userFolder;  // below the save folder: the owner's name or the site's host
  int taskCount = 5;       // pictures in transfer at once; below 1 nothing is saved
  NameMode nameMode = NameMode::Sequence;
  DuplicatePolicy duplicatePolicy = DuplicatePolicy::Rename;
  bool namesFromPath = false;  // the kind names its files from the address's path
  // Transfers to one host at once at most (0: as many as the task count); fewer while the
  // host refuses (429, 503).
  int perHost = 0;
  // The longest one picture waits in all for hosts that refuse it, in seconds.
  int maxWaitSeconds = 600;
  // Sequence names of a queue run continue after the highest number already used in each
  // album folder (with the run's prefix and suffix), so that pictures added to an album
  // later neither collide with nor renumber the ones saved before. Jobs given a number keep it.
  bool continueNumbers = false;
};

// How one picture ended.
struct PictureOutcome {
  // Skipped: the duplicate policy kept the file there; Archived: the job was marked archived
  // (path ""), or the picture came and a file of the folder already held it (path: that file).
  enum class Status { Saved, Failed, Skipped, Archived };
  int row = 0;          // the job's row
  std::string album;    // GBK
  std::string title;    // GBK
  std::string address;  // GBK
  std::string path;     // the path claimed, file-system form (UTF-8)
  Status status = Status::Failed;
  FailureReason reason;  // Failed: why the last attempt failed
  int64_t size = 0;      // Saved: the file's size
  std::string sha256;    // Saved: of the file's content, lower-case hex ("" when not known)
};

class EngineListener {
 public:
  virtual ~EngineListener() = default;
  // A picture's state changed: waiting, a percentage, saved, failed (maybe to be tried
  // again), skipped. The job tells which picture, so a listener can tell whether its row
  // still holds that picture.
  virtual void OnRowState(const PictureJob& /*job*/, RowState /*state*/) {}
  // The share of the queue's pictures started, 0..100; never lower than the last one told
  // in the same run.
  virtual void OnProgress(int /*percent*/) {}
  virtual void OnPictureEnded(const PictureOutcome& /*outcome*/) {}
  // The run is over: every picture of it ended (and every single picture started meanwhile),
  // or it was stopped while transfers may still go on.
  virtual void OnRunEnded(bool /*stopped*/) {}
  // Whether saved pictures should carry their SHA-256 (PictureOutcome::sha256). Hashing is
  // the dearest part of a small picture's transfer, so it is done only while one listener
  // wants it; asked as each picture's transfer starts, on that picture's thread.
  virtual bool WantsDigests() const { return false; }
  // The file (file-system form) that already holds a picture of this content (SHA-256 and
  // size) in the album folder, "" when none is known. A picture found there is not kept a
  // second time: its file never takes a name, and it ends as Archived with that file's path.
  // Asked on the picture's thread, only for pictures whose digest was made.
  virtual std::string HeldCopy(const std::string& /*folder*/, const std::string& /*sha256*/, int64_t /*size*/) {
    return "";
  }
};

// The share of an announced length received, as the percentage a row shows, or -1 when
// it shows none (no length, below 3 %).
int ProgressPercent(int32_t announced, int32_t received);

// Makes the save folder (GBK) with its parents; why it cannot be made or written, if so.
FailureReason PrepareSaveFolder(const std::string& gbkFolder);

class DownloadEngine {
 public:
  DownloadEngine();
  // Waits for the pictures still in transfer (a stopped run's) to end.
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  void AddListener(EngineListener& listener);
  void RemoveListener(EngineListener& listener);

  // The prefix and suffix of the names (GBK), taken for each picture as it starts.
  void SetNameParts(const std::string& prefix, const std::string& suffix);

  // Saves the jobs, in order, with at most options.taskCount in transfer. Returns once the
  // run is over: true when every job ended, false when stopped. The paths the previous run
  // claimed are given back first. The run keeps the one list of jobs it is given: a caller
  // done with its list moves it in.
  bool RunQueue(std::vector<PictureJob> jobs, const RunOptions& options);
  // Saves one picture on a thread of its own; a queue run going meanwhile ends only after
  // it. False when no thread could be started.
  bool StartPicture(const PictureJob& job, const RunOptions& options);
  // Saves one picture on this thread.
  PictureOutcome SavePicture(const PictureJob& job, const RunOptions& options);

  // Ends the run: no further picture starts and no failed one is tried again; transfers in
  // progress end on their own. Stays until ClearStop.
  void Stop();
  void ClearStop();
  bool Stopping() const;

  // No picture in transfer (on the engine's threads or in SavePicture); never waits.
  bool Idle() const;
  // Waits until no run is going and no thread of the engine is left; false on time-out.
  bool WaitIdle(int timeoutMs);
  // The paths claimed since the last queue run began (file-system form of GBK, as claimed).
  std::vector<std::string> ClaimedPaths() const;

  struct Core;  // the run state the engine's threads share

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace moque::download
