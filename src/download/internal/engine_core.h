// The run state the engine's threads share: the path claims, the stop request, the threads
// and the listeners. Workers hold it by a shared pointer, so one that outlives its engine
// never touches freed memory.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "download/download_engine.h"
#include "download/internal/host_gate.h"
#include "download/reserved_paths.h"

namespace moque::download {

struct DownloadEngine::Core {
  // Listeners are read by every event and changed rarely.
  std::shared_mutex listenersMutex;
  std::vector<EngineListener*> listeners;
  template <class Event>
  void Tell(const Event& event) {
    std::shared_lock lock(listenersMutex);
    for (EngineListener* listener : listeners) event(*listener);
  }
  std::string HeldCopy(const std::string& folder, const std::string& sha256, int64_t size) {
    std::shared_lock lock(listenersMutex);
    for (EngineListener* listener : listeners)
      if (std::string path = listener->HeldCopy(folder, sha256, size); !path.empty()) return path;
    return "";
  }
  bool WantsDigests() {
    std::shared_lock lock(listenersMutex);
    for (const EngineListener* listener : listeners)
      if (listener->WantsDigests()) return true;
    return false;
  }

  std::atomic<bool> stop{false};
  HostGate hosts;  // the transfers each host gets at once
  // How long each host has been refusing (429, 503) without a break, and the hosts that
  // refused past the longest wait: their other pictures fail at once with the same reason
  // for as long again, so the longest wait is for the host, not for each of its pictures.
  struct Refusal {
    int64_t waitedMs = 0;   // the host's time it has been waited for since its last answer
    int64_t heldEndMs = 0;  // where the last wait for it ends (the host's time)
    FailureReason givenUp;
    int64_t givenUpMs = 0;
  };
  std::mutex refusalsMutex;
  std::map<std::string, Refusal> refusals;

  // claimsMutex guards reserved and inTransfer; claimsChanged wakes a worker that waits to
  // overwrite a path another is writing.
  std::mutex claimsMutex;
  std::condition_variable claimsChanged;
  ReservedPathList reserved;           // claimed since the queue run began
  std::vector<std::string> inTransfer;  // being written: two workers never write one path
  std::set<std::string> foldersMade;    // picture folders the engine made (GBK, ending in "/")

  std::mutex namesMutex;
  std::string prefix, suffix;

  // runMutex guards threads, singles and running; runChanged wakes RunQueue and WaitIdle.
  std::mutex runMutex;
  std::condition_variable runChanged;
  int threads = 0;       // the engine's threads alive
  int singles = 0;       // single pictures in transfer
  bool running = false;  // a queue run is going
  std::atomic<int> busy{0};  // threads and SavePicture calls, for Idle without a lock

  // The run's progress: workers raise the target; whoever holds progressMutex tells it.
  std::mutex progressMutex;
  std::atomic<int> progressTarget{-1};
  std::atomic<int> progressShown{-1};

  // Starts a thread counted in threads; false when none could start.
  static bool StartThread(const std::shared_ptr<Core>& core, std::function<void()> work);
  void RaiseProgress(int percent);
  PictureOutcome Save(const PictureJob& job, const RunOptions& options);
  void NameParts(std::string& prefix, std::string& suffix);
};

}  // namespace moque::download
