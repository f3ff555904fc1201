/*
 * Runs picture jobs on detached threads that share one Core and tells the listeners how they go.
 * RunQueue clears the last run's claims, idle hosts and progress, hands its jobs to RunWorkers,
 * waits for single pictures started meanwhile and then reports the end. StartPicture and
 * SavePicture both go through Core::Save, one on a new thread, the other on the caller's. The
 * counts under runMutex decide when a run or WaitIdle may finish, and a stop lasts beyond its run
 * until ClearStop.
 */
#include "download/download_engine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "download/internal/engine_core.h"
#include "download/internal/picture_names.h"
#include "download/internal/run_workers.h"
#include "download/planned_names.h"
#include "text/text_ops.h"

namespace moque::download {

int ProgressPercent(int32_t announced, int32_t received) {
  if (announced <= 0) return -1;
  // Worked out in double, since received * 100 would overflow 32 bits from about 21 MB on.
  const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  // Below 3 % a row shows its waiting mark still.
  if (!(percent >= 3.0) || percent >= 2147483647.0) return -1;
  // Cut, not rounded: 999 of 1000 bytes give 99, so 100 shows only once the whole length is there.
  return static_cast<int>(percent);
}

FailureReason PrepareSaveFolder(const std::string& gbkFolder) {
  const std::string folder = GbkToUtf8(gbkFolder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return FailureReason::FromErrno(error.value());
  if (!std::filesystem::is_directory(folder, error)) return FailureReason::FromErrno(ENOTDIR);
  // A folder that was there already passes the steps above even when it is read-only, so writing
  // and entering are tested on their own.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return FailureReason::FromErrno(errno);
  return {};
}

namespace {

// Numbers the jobs of a queue run as continueNumbers does, with the name parts of the moment.
void NumberJobs(DownloadEngine::Core& core, std::vector<PictureJob>& jobs, const RunOptions& options) {
  if (!options.continueNumbers || options.nameMode != NameMode::Sequence) return;
  std::string prefix, suffix;
  core.NameParts(prefix, suffix);
  download::NumberJobs(jobs, options, prefix, suffix);
}

}  // namespace

bool DownloadEngine::Core::StartThread(const std::shared_ptr<Core>& core, std::function<void()> work) {
  {
    std::lock_guard lock(core->runMutex);
    // Counted before the thread exists, so that WaitIdle cannot find zero threads while one is
    // just starting.
    ++core->threads;
    core->busy.fetch_add(1);
  }
  auto ended = [core] {
    // Notified under the lock: a waiter may destroy the engine as soon as it gets it.
    std::lock_guard lock(core->runMutex);
    --core->threads;
    core->busy.fetch_sub(1);
    core->runChanged.notify_all();
  };
  try {
    std::thread([work = std::move(work), ended]() mutable {
      {
        // Moved into this inner block so that whatever the work captured is destroyed before
        // ended() counts the thread out.
        auto job = std::move(work);
        job();
      }
      ended();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // No thread came to be, so the counts raised above are taken back here.
    ended();
    return false;
  }
}

// Whoever holds the lock tells the highest target; a worker that finds it taken leaves its
// value to the holder, who looks again after letting go. No worker waits for another's event.
void DownloadEngine::Core::RaiseProgress(int percent) {
  int target = progressTarget.load();
  // A failed exchange reloads target, so the loop ends once this percent is stored or another
  // worker's is at least as high.
  while (percent > target && !progressTarget.compare_exchange_weak(target, percent)) {
  }
  for (;;) {
    {
      std::unique_lock lock(progressMutex, std::try_to_lock);
      if (!lock.owns_lock()) return;
      const int wanted = progressTarget.load();
      if (wanted > progressShown.load()) {
        progressShown.store(wanted);
        Tell([wanted](EngineListener& l) { l.OnProgress(wanted); });
      }
    }
    // Looked at after the lock is released: if 60 was stored while 50 was being told, its worker
    // found the lock taken and left, so this one goes round again.
    if (progressTarget.load() <= progressShown.load()) return;
  }
}

void DownloadEngine::Core::NameParts(std::string& outPrefix, std::string& outSuffix) {
  // Both parts are copied under one lock, so no name mixes the prefix of one SetNameParts with the
  // suffix of another.
  std::lock_guard lock(namesMutex);
  outPrefix = prefix;
  outSuffix = suffix;
}

DownloadEngine::DownloadEngine() : core_(std::make_shared<Core>()) {}

// Gives up after 30 seconds; a thread still going keeps the Core alive through its own shared
// pointer.
DownloadEngine::~DownloadEngine() { WaitIdle(30000); }

void DownloadEngine::AddListener(EngineListener& listener) {
  std::unique_lock lock(core_->listenersMutex);
  core_->listeners.push_back(&listener);
}

void DownloadEngine::RemoveListener(EngineListener& listener) {
  // The exclusive lock waits for events being told, which hold it shared; inside an event this
  // call would wait for itself.
  std::unique_lock lock(core_->listenersMutex);
  std::erase(core_->listeners, &listener);
}

void DownloadEngine::SetNameParts(const std::string& prefix, const std::string& suffix) {
  std::lock_guard lock(core_->namesMutex);
  core_->prefix = prefix;
  core_->suffix = suffix;
}

bool DownloadEngine::RunQueue(std::vector<PictureJob> jobs, const RunOptions& options) {
  Core& core = *core_;
  {
    std::lock_guard lock(core.claimsMutex);
    core.reserved.clear();
  }
  core.hosts.Forget();
  {
    std::lock_guard lock(core.runMutex);
    core.running = true;
  }
  // -1 lies below every percentage, so even a first 0 is told.
  core.progressTarget.store(-1);
  core.progressShown.store(-1);
  const int taskCount = options.taskCount;
  if (taskCount < 1) core.stop.store(true);  // no worker could ever take a picture
  {
    if (taskCount < 1) jobs.clear();
    NumberJobs(core, jobs, options);
    RunWorkers workers(core_, std::move(jobs), options);
    workers.WaitEnded();
    // A single picture started meanwhile is part of the run: the run ends after it.
    std::unique_lock lock(core.runMutex);
    core.runChanged.wait(lock, [&] { return core.singles == 0 || core.stop.load(); });
  }
  // Read once, so that the event and the return value agree.
  const bool stopped = core.stop.load();
  core.Tell([stopped](EngineListener& l) { l.OnRunEnded(stopped); });
  {
    std::lock_guard lock(core.runMutex);
    // Cleared only after OnRunEnded, so WaitIdle does not return while listeners are still being
    // told.
    core.running = false;
    core.runChanged.notify_all();
  }
  return !stopped;
}

bool DownloadEngine::StartPicture(const PictureJob& job, const RunOptions& options) {
  {
    std::lock_guard lock(core_->runMutex);
    // Raised before the thread starts, so a queue run about to end already sees this picture.
    ++core_->singles;
  }
  auto done = [core = core_] {
    std::lock_guard lock(core->runMutex);
    --core->singles;
    core->runChanged.notify_all();
  };
  if (Core::StartThread(core_, [core = core_, job, options, done] {
        core->Save(job, options);
        done();
      }))
    return true;
  done();
  return false;
}

PictureOutcome DownloadEngine::SavePicture(const PictureJob& job, const RunOptions& options) {
  // Only busy counts this call: Idle sees it, but WaitIdle and a queue run do not wait for it.
  core_->busy.fetch_add(1);
  PictureOutcome outcome = core_->Save(job, options);
  core_->busy.fetch_sub(1);
  return outcome;
}

void DownloadEngine::Stop() {
  core_->stop.store(true);
  // Wakes the waits at once; each takes its lock, so none misses the stop.
  core_->hosts.Wake();
  {
    std::lock_guard lock(core_->runMutex);
    core_->runChanged.notify_all();
  }
  std::lock_guard lock(core_->claimsMutex);
  core_->claimsChanged.notify_all();
}

void DownloadEngine::ClearStop() { core_->stop.store(false); }

bool DownloadEngine::Stopping() const { return core_->stop.load(); }

bool DownloadEngine::Idle() const { return core_->busy.load() == 0; }

bool DownloadEngine::WaitIdle(int timeoutMs) {
  std::unique_lock lock(core_->runMutex);
  return core_->runChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return core_->threads == 0 && !core_->running; });
}

std::vector<std::string> DownloadEngine::ClaimedPaths() const {
  std::lock_guard lock(core_->claimsMutex);
  return core_->reserved.Paths();
}

}  // namespace moque::download
