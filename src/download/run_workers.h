// The picture workers of one queue run: at most the task count of threads, each taking the
// run's pictures one after another, instead of a thread started for every picture.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace moque {

struct AppState;

namespace download {

class RunWorkers {
 public:
  // Threads are started only when a picture finds none of them idle, up to maxThreads.
  RunWorkers(AppState& state, int maxThreads);
  // Closes the run: its threads end once the pictures handed over are done, so a worker
  // that outlives a stopped run never takes a picture of the next one.
  ~RunWorkers();
  RunWorkers(const RunWorkers&) = delete;
  RunWorkers& operator=(const RunWorkers&) = delete;

  void Run(std::function<void()> job);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    int idle = 0;
    bool closed = false;
  };
  static void Serve(const std::shared_ptr<Queue>& queue);

  AppState& state_;
  int maxThreads_;
  int threads_ = 0;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace download
}  // namespace moque
