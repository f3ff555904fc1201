// The process-wide state: one object, created once by a front end (or a test) and passed
// by reference. Members that cross threads are atomic or guarded.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "state/form_inputs.h"
#include "state/window_port.h"
#include "state/list_models.h"
#include "state/page_fetcher.h"
#include "state/run_choices.h"
#include "state/service_config.h"
#include "state/source_descriptor.h"

namespace moque {

// A value replaced as a whole: a reader sees the old or the new value, never a torn one.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

struct AppState {
  AppState(WindowPort& port, FormInputs& form, const ServiceConfig& services = ServiceConfig::Defaults());
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  WindowPort& Port;   // what the core shows
  FormInputs& Form;   // what the core reads
  ServiceConfig Services;
  // A test's fake; nullptr: every reading asks the network through a fetcher of its own,
  // which keeps the reading's failures.
  PageFetcher* Pages = nullptr;
  // The kinds in use, in the order of the kind box; nullptr: the built-in table
  // (KindsOf in sources/source_table.h). Set before the first reading, never during one.
  const SourceList* Sources = nullptr;
  SourceList LoadedSources;  // the kinds start-up loaded, when Sources points here

  Guarded<std::string> ConfigPath;
  // The choices merged at start-up (app/run_choices.h): the settings file's, the
  // environment's and the command line's. A window's run takes its controls over them.
  Guarded<RunChoices> Choices;
  Guarded<std::string> CurrentUser;
  // The folder the user's pictures go to under the save folder; "" = the user name. Kinds
  // that take a page address save under the site's host.
  Guarded<std::string> UserFolder;
  // The kind read last names its files from the address's path (SourceDescriptor).
  std::atomic<bool> NamesFromPath{false};
  Guarded<std::string> CurrentSourceKey;
  // Set by the thread that reads a picture list, for that reading: true once the readers
  // need fetch no further page (ReadContext::enough). Empty: every page is read.
  std::function<bool()> EnoughRead;
  Guarded<std::string> OwnerName;

  AlbumList Albums;  // AlbumList with AlbumAddresses
  PhotoList Photos;  // PhotoList with PhotoAddresses

  // Only one reading or download run fills or iterates the lists at a time.
  std::atomic<bool> ListsHeld{false};

  // Worker threads started by the commands; they are detached, but front ends and tests
  // can wait for them to end.
  void WorkerStarted();
  void WorkerEnded();
  bool WaitWorkersIdle(int timeoutMs);  // true when none runs
  int RunningWorkers() const;

 private:
  mutable std::mutex workersMutex_;
  std::condition_variable workersIdle_;
  int workers_ = 0;
};

// Claims the lists for one reading or run; released when it goes out of scope.
class ListsClaim {
 public:
  explicit ListsClaim(AppState& state) : state_(state) {
    bool expected = false;
    held_ = state_.ListsHeld.compare_exchange_strong(expected, true);
  }
  ~ListsClaim() {
    if (held_) state_.ListsHeld.store(false);
  }
  ListsClaim(const ListsClaim&) = delete;
  ListsClaim& operator=(const ListsClaim&) = delete;
  bool Held() const { return held_; }

 private:
  AppState& state_;
  bool held_ = false;
};

// Starts a detached worker thread running fn, counted in state's workers; false when no
// thread could be started.
bool StartWorker(AppState& state, std::function<void()> fn);

// Output routines.
void LogLine(AppState& state, const std::string& message);
std::string FormatClock(int hour, int minute, int second);
std::string FormatClockNow();
void SetProgress(AppState& state, int percent);
uint32_t UptimeMs();  // system uptime in milliseconds (32 bits, wraps like the platform's)

}  // namespace moque
