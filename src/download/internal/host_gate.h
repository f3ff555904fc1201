// How many of a run's transfers go to one host at once. A host starts with the run's cap
// (--per-host, none by default); a refusal (429, 503) halves what it gets, at least one,
// and holds every transfer to it until the wait it asked for is over; each run of as many
// successes in a row as it may have at once gives it one more, up to the cap.
#pragma once
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace moque::download {

class HostGate {
 public:
  // Waits for a place at the host; false when `stopping` ended the wait (see Wake).
  template <class Stopping>
  bool Enter(const std::string& host, int cap, Stopping stopping);
  // The transfer to the host ended: refused (it asked to wait `waitMs`), or a success.
  void Leave(const std::string& host, bool refused, bool succeeded, int64_t waitMs = 0);
  // Wakes every wait, so that one whose stop came ends.
  void Wake();
  // Forgets the hosts no transfer is going to (a new run starts without old limits).
  void Forget();
  // What the host may have at once now (tests).
  int Limit(const std::string& host);

 private:
  struct Host {
    int limit = INT_MAX;
    int active = 0;
    int streak = 0;  // successes in a row
    int cap = INT_MAX;
    int64_t heldUntilMs = 0;
  };
  static int64_t NowMs();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Host> hosts_;
};

template <class Stopping>
bool HostGate::Enter(const std::string& host, int cap, Stopping stopping) {
  std::unique_lock lock(mutex_);
  Host& h = hosts_[host];
  h.cap = cap > 0 ? cap : INT_MAX;
  h.limit = std::min(h.limit, h.cap);
  for (;;) {
    if (stopping()) return false;
    const int64_t now = NowMs();
    if (now >= h.heldUntilMs && h.active < h.limit) break;
    if (now < h.heldUntilMs)
      changed_.wait_for(lock, std::chrono::milliseconds(h.heldUntilMs - now));
    else
      changed_.wait(lock);
  }
  ++h.active;
  return true;
}

}  // namespace moque::download
