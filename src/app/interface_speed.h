// The network's speed as the interface table shows it: received octets of one interface
// between two looks.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace moque {

// /proc/net/dev in the order of /sys/class/net/<name>/ifindex: (in, out) octets of every
// interface as 32-bit counters; empty when the table cannot be read.
std::vector<std::pair<uint32_t, uint32_t>> ReadInterfaceCounters();
// Reads the interface table below root instead of "/" (tests); "" for the running system.
void SetInterfaceTableRoot(const std::string& root);

// One thread's view of the speed (a window's tick, a console's progress line).
class InterfaceSpeed {
 public:
  // Reads the table again; an unreadable table keeps the previous counters.
  void Read();
  // Kilobytes received by interface index (from 1) since the last call, "12.3"; "0.0" at
  // the first call and for an interface that is not there.
  std::string Text(int index);
  const std::vector<std::pair<uint32_t, uint32_t>>& Counters() const { return counters_; }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> counters_;
  uint32_t lastIn_ = 0;
};

}  // namespace moque
