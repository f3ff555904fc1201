// How a run's transfers go to one host: how many at once, and when each may start. A host
// starts with the run's cap (--per-host, none by default); a refusal (429, 503) halves what it
// gets, at least one; each run of as many successes in a row as it may have at once gives it
// one more, up to the cap. When each transfer starts is the host's pace (HostPaces), which the
// page requests to the host share.
#pragma once
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "http/host_pace.h"

namespace moque::download {

class HostGate {
 public:
  // Waits for a place at the host and for its pace to let a transfer start; false when
  // `stopping` ended the wait (see Wake). While the pace holds the transfer back, `paced` is
  // told the microseconds until the host's next start, holding no lock.
  template <class Stopping, class Paced>
  bool Enter(const std::string& host, int cap, PaceTicket* ticket, Stopping stopping, Paced paced);
  // The transfer to the host ended: refused, or a success.
  void Leave(const std::string& host, bool refused, bool succeeded);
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
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Host> hosts_;
};

template <class Stopping, class Paced>
bool HostGate::Enter(const std::string& host, int cap, PaceTicket* ticket, Stopping stopping, Paced paced) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping()) return false;
    // Looked up again after every wait: Forget may have dropped an idle host meanwhile.
    Host& h = hosts_[host];
    h.cap = cap > 0 ? cap : INT_MAX;
    h.limit = std::min(h.limit, h.cap);
    if (h.active >= h.limit) {
      changed_.wait(lock);
      continue;
    }
    int64_t waitUs = 0;
    if (HostPaces::Shared().TryStart(host, ticket, &waitUs)) {
      ++h.active;
      return true;
    }
    lock.unlock();
    paced(waitUs);
    lock.lock();
    if (stopping()) return false;
    changed_.wait_for(lock, std::chrono::microseconds(waitUs));
  }
}

}  // namespace moque::download
