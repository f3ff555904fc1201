// The picture workers of one queue run: at most the task count of threads, each taking the
// run's next job itself once its picture is done. No thread hands a picture to another, so
// a picture costs no wake-up beyond its own transfer.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "download/internal/engine_core.h"

namespace moque::download {

class RunWorkers {
 public:
  // Starts min(taskCount, jobs) workers over the jobs, in order.
  RunWorkers(const std::shared_ptr<DownloadEngine::Core>& core, std::vector<PictureJob> jobs,
             const RunOptions& options);
  // Closes the run: a worker that outlives a stopped run never takes a job of it again.
  void Close();
  ~RunWorkers() { Close(); }
  RunWorkers(const RunWorkers&) = delete;
  RunWorkers& operator=(const RunWorkers&) = delete;

  // Returns once every worker has taken its last job and ended, or at a stop while
  // transfers may still go on.
  void WaitEnded();

 private:
  struct Cursor {
    std::mutex mutex;  // next and closed: held only to take a job
    std::vector<PictureJob> jobs;
    RunOptions options;
    size_t next = 0;
    bool closed = false;
    std::atomic<int> running{0};
  };
  static void Serve(DownloadEngine::Core& core, Cursor& cursor);

  std::shared_ptr<DownloadEngine::Core> core_;
  std::shared_ptr<Cursor> cursor_ = std::make_shared<Cursor>();
};

}  // namespace moque::download
