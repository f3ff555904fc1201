#include "download/run_workers.h"

#include "state/app_state.h"

namespace moque::download {

RunWorkers::RunWorkers(AppState& state, int maxThreads) : state_(state), maxThreads_(maxThreads) {}

RunWorkers::~RunWorkers() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
  }
  queue_->changed.notify_all();
}

void RunWorkers::Run(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
    // A thread that has just given its slot back is idle a moment later; the threads
    // never outnumber the slots.
    start = queue_->idle < static_cast<int>(queue_->jobs.size()) && threads_ < maxThreads_;
  }
  if (start) {
    ++threads_;
    StartWorker(state_, [queue = queue_] { Serve(queue); });
  } else {
    queue_->changed.notify_one();
  }
}

void RunWorkers::Serve(const std::shared_ptr<Queue>& queue) {
  std::unique_lock lock(queue->mutex);
  for (;;) {
    if (!queue->jobs.empty()) {
      auto job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the thread waits again
      lock.lock();
      continue;
    }
    if (queue->closed) return;
    ++queue->idle;
    queue->changed.wait(lock);
    --queue->idle;
  }
}

}  // namespace moque::download
