/*
 * Spreads a run's jobs over threads that share one Cursor: each loops in Serve, taking the next
 * index under the cursor's mutex and saving outside it. The shared_ptr held by each thread keeps
 * the jobs alive for a worker that outlives this object.
 */
#include "download/internal/run_workers.h"

#include <algorithm>
#include <utility>

namespace moque::download {

RunWorkers::RunWorkers(const std::shared_ptr<DownloadEngine::Core>& core, std::vector<PictureJob> jobs,
                       const RunOptions& options)
    : core_(core) {
  cursor_->jobs = std::move(jobs);
  cursor_->options = options;
  const int workers = std::min(static_cast<int>(cursor_->jobs.size()), options.taskCount);
  for (int i = 0; i < workers; ++i) {
    // Counted before the thread starts, so WaitEnded cannot see 0 while a worker is still on its
    // way; a failed start takes the count back.
    cursor_->running.fetch_add(1);
    if (!DownloadEngine::Core::StartThread(core, [core = core_.get(), cursor = cursor_] { Serve(*core, *cursor); }))
      cursor_->running.fetch_sub(1);
  }
}

void RunWorkers::Close() {
  std::lock_guard lock(cursor_->mutex);
  cursor_->closed = true;
}

void RunWorkers::WaitEnded() {
  std::unique_lock lock(core_->runMutex);
  core_->runChanged.wait(lock, [&] { return cursor_->running.load() == 0 || core_->stop.load(); });
}

void RunWorkers::Serve(DownloadEngine::Core& core, Cursor& cursor) {
  // Never 0 in the division below, as an empty list starts no worker.
  const int total = static_cast<int>(cursor.jobs.size());
  for (;;) {
    size_t index = 0;
    {
      std::lock_guard lock(cursor.mutex);
      if (cursor.closed || cursor.next >= cursor.jobs.size() || core.stop.load()) break;
      index = cursor.next++;
    }
    // The bar counts started pictures; told outside the lock the workers take jobs under.
    core.RaiseProgress(static_cast<int>(static_cast<long long>(index + 1) * 100 / total));
    // Read without the lock: jobs and options stay unchanged once the workers start.
    core.Save(cursor.jobs[index], cursor.options);
  }
  // Under the lock RunQueue waits with, so that its wake-up is not lost.
  std::lock_guard lock(core.runMutex);
  cursor.running.fetch_sub(1);
  core.runChanged.notify_all();
}

}  // namespace moque::download
