// Runs the download engine over a list of picture addresses, with no window, form or list:
// the way a program embeds the engine. Prints the wall time, the peak resident memory and the
// outcome. bench/compare_downloads.sh runs it beside aria2c and curl on the same lists.
//
//   download_bench LIST DIR [TASKS] [--per-host N] [--limit-rate RATE]
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/download_engine.h"
#include "http/http_client.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Counts the pictures as they end.
struct Tally : moque::download::EngineListener {
  std::atomic<int> saved{0}, failed{0};
  void OnPictureEnded(const moque::download::PictureOutcome& outcome) override {
    (outcome.status == moque::download::PictureOutcome::Status::Saved ? saved : failed)++;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: download_bench LIST DIR [TASKS] [--per-host N] [--limit-rate RATE]\n");
    return 2;
  }
  std::vector<moque::download::PictureJob> jobs;
  std::ifstream list(argv[1]);
  for (std::string address; std::getline(list, address);)
    if (!address.empty()) jobs.push_back({static_cast<int>(jobs.size()), "pictures", "", address, ""});
  moque::download::RunOptions options;
  options.saveFolder = argv[2];
  options.userFolder = "bench";
  options.taskCount = argc > 3 ? std::atoi(argv[3]) : 5;
  options.duplicatePolicy = moque::DuplicatePolicy::Overwrite;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--per-host") {
      options.perHost = std::atoi(argv[i + 1]);
    } else if (name == "--limit-rate") {
      moque::RequestPacing pacing = moque::GetRequestPacing();
      if (!moque::ParseRate(argv[i + 1], &pacing.rateBytesPerSecond)) {
        std::fprintf(stderr, "download_bench: unusable rate %s\n", argv[i + 1]);
        return 2;
      }
      moque::SetRequestPacing(pacing);
    } else {
      std::fprintf(stderr, "download_bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  moque::download::DownloadEngine engine;
  Tally tally;
  engine.AddListener(tally);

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
  engine.RunQueue(jobs, options);
  const auto wallMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  {
    std::lock_guard lock(samplerMutex);
    sampling = false;
  }
  samplerStop.notify_all();
  sampler.join();
  engine.RemoveListener(tally);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("wall_ms=%lld peak_rss_kb=%ld rss_first_kb=%ld rss_last_kb=%ld saved=%d failed=%d\n",
              static_cast<long long>(wallMs), usage.ru_maxrss, firstKb, lastKb, tally.saved.load(),
              tally.failed.load());
  return tally.saved.load() == static_cast<int>(jobs.size()) ? 0 : 1;
}
