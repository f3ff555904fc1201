#include "state/app_state.h"

#include <system_error>
#include <thread>
#include <time.h>

namespace moque {

AppState::AppState(WindowPort& port, FormInputs& form, const ServiceConfig& services)
    : Port(port), Form(form), Services(services) {}

// Workers hold a reference to the state; give them time to end before it goes away.
AppState::~AppState() { WaitWorkersIdle(30000); }

void AppState::WorkerStarted() {
  std::lock_guard lock(workersMutex_);
  ++workers_;
}

void AppState::WorkerEnded() {
  // Notify under the lock: a waiter may destroy the state as soon as it gets the lock.
  std::lock_guard lock(workersMutex_);
  --workers_;
  workersIdle_.notify_all();
}

bool AppState::WaitWorkersIdle(int timeoutMs) {
  std::unique_lock lock(workersMutex_);
  return workersIdle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return workers_ == 0; });
}

int AppState::RunningWorkers() const {
  std::lock_guard lock(workersMutex_);
  return workers_;
}

bool StartWorker(AppState& state, std::function<void()> fn) {
  state.WorkerStarted();
  try {
    std::thread([&state, fn = std::move(fn)]() mutable {
      {
        auto work = std::move(fn);
        work();
      }
      state.WorkerEnded();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // A thread that cannot start is not reported; the command simply does nothing.
    state.WorkerEnded();
    return false;
  }
}

uint32_t UptimeMs() {
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace moque
