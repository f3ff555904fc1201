/*
 * Adapts how many transfers a host may have at once to how it answers, and wakes the waits in
 * Enter whenever a place or a limit may have changed.
 */
#include "download/internal/host_gate.h"

#include <algorithm>

namespace moque::download {

void HostGate::Leave(const std::string& host, bool refused, bool succeeded) {
  {
    std::lock_guard lock(mutex_);
    Host& h = hosts_[host];
    if (refused) {
      // Halved from what it really had at once: a limit it never reached says nothing.
      h.limit = std::max(1, std::min(h.limit, h.active) / 2);
      h.streak = 0;
    } else if (succeeded && h.limit < h.cap && ++h.streak >= h.limit) {
      // With a limit of 2, two successes in a row give 3; the next place then takes three.
      ++h.limit;
      h.streak = 0;
    }
    --h.active;
  }
  changed_.notify_all();
}

void HostGate::Wake() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void HostGate::Forget() {
  std::lock_guard lock(mutex_);
  // A host with transfers going stays, because their Leave must still lower its count.
  std::erase_if(hosts_, [](const auto& entry) { return entry.second.active == 0; });
}

int HostGate::Limit(const std::string& host) {
  std::lock_guard lock(mutex_);
  auto it = hosts_.find(host);
  return it == hosts_.end() ? INT_MAX : it->second.limit;
}

}  // namespace moque::download
