// Runs the download engine over a list of picture addresses, as the start button does, and
// prints the wall time, the peak resident memory and the outcome. bench/compare_downloads.sh
// runs it beside aria2c and curl on the same lists.
//
//   download_bench LIST DIR [TASKS]
#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "state/app_state.h"
#include "app/downloads.h"
#include "download/download_engine.h"
#include "state/memory_window.h"

namespace {

using moque::Control;

using moque::MemoryWindow;

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: download_bench LIST DIR [TASKS]\n");
    return 2;
  }
  MemoryWindow port;
  port.keepsLog = false;
  moque::AppState state(port, port);
  state.CurrentUser.Set("bench");
  std::ifstream list(argv[1]);
  std::string address;
  while (std::getline(list, address))
    if (!address.empty()) moque::AddPhotoRow(state, "", "pictures", address);
  port.SetSaveFolder(argv[2]);
  port.SetTaskCountText(argc > 3 ? argv[3] : "5");
  port.SetNameMode(moque::NameMode::Sequence);
  port.SetDuplicatePolicy(moque::DuplicatePolicy::Overwrite);
  port.SetDownloadMode(moque::DownloadMode::Pictures);

  std::mutex mutex;
  std::condition_variable ended;
  bool over = false;
  state.RunEnded = [&](bool last) {
    std::lock_guard lock(mutex);
    over = over || last;
    ended.notify_all();
  };

  // Resident memory sampled while the run goes, to show whether it stays flat. The sampler
  // wakes at once when the run ends, so its pause adds nothing to the process's wall time.
  std::mutex samplerMutex;
  std::condition_variable samplerStop;
  bool sampling = true;
  long firstKb = 0, lastKb = 0;
  std::thread sampler([&] {
    std::unique_lock lock(samplerMutex);
    while (sampling) {
      lastKb = ResidentKb();
      if (firstKb == 0) firstKb = lastKb;
      samplerStop.wait_for(lock, std::chrono::milliseconds(100), [&] { return !sampling; });
    }
  });

  const auto start = std::chrono::steady_clock::now();
  if (!moque::StartDownload(state)) return 1;
  {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return over; });
  }
  const auto wallMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  {
    std::lock_guard lock(samplerMutex);
    sampling = false;
  }
  samplerStop.notify_all();
  sampler.join();
  state.WaitWorkersIdle(60000);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const int rows = state.Photos.RowCount();
  const int saved = moque::CountSavedRows(state);
  std::printf("wall_ms=%lld peak_rss_kb=%ld rss_first_kb=%ld rss_last_kb=%ld saved=%d failed=%d\n",
              static_cast<long long>(wallMs), usage.ru_maxrss, firstKb, lastKb, saved, rows - saved);
  return saved == rows ? 0 : 1;
}
