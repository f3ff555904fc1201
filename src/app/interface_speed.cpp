// The interface table: received and sent octets of every network interface, in the order
// of the interface index (loopback first), as 32-bit counters.
#include <algorithm>
#include <climits>
#include <fstream>
#include <mutex>
#include <sstream>

#include <cstdio>

#include "app/interface_speed.h"

namespace moque {
namespace {

// Guards tableRoot. Root() hands out a copy, so the files are read after the lock is released.
std::mutex rootMutex;
std::string tableRoot;  // "" = the running system

std::string Root() {
  std::lock_guard lock(rootMutex);
  return tableRoot;
}

// Reads to the end of the stream, since files under /proc do not report their size in advance. An
// empty file still counts as read and gives an empty text.
bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

// An index that cannot be read or parsed becomes LONG_MAX, which puts that interface behind all
// numbered ones instead of dropping it.
long InterfaceIndex(const std::string& root, const std::string& name) {
  std::string text;
  if (name.find('/') != std::string::npos || !ReadWhole(root + "/sys/class/net/" + name + "/ifindex", text))
    return LONG_MAX;
  try {
    return std::stol(text);
  } catch (...) {
    return LONG_MAX;
  }
}

struct Entry {
  long index;
  std::string name;
  uint32_t in, out;
};

}  // namespace

void SetInterfaceTableRoot(const std::string& root) {
  std::lock_guard lock(rootMutex);
  tableRoot = root;
}

std::vector<std::pair<uint32_t, uint32_t>> ReadInterfaceCounters() {
  const std::string root = Root();
  std::string text;
  if (!ReadWhole(root + "/proc/net/dev", text)) return {};

  std::vector<Entry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;  // the two heading lines
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    std::istringstream fields(line.substr(colon + 1));
    unsigned long long values[9] = {};
    int count = 0;
    while (count < 9 && fields >> values[count]) ++count;
    if (count < 9) continue;
    // Received bytes are the first field, sent bytes the ninth; the table keeps 32 bits.
    entries.push_back({InterfaceIndex(root, name), name, static_cast<uint32_t>(values[0]),
                       static_cast<uint32_t>(values[8])});
  }
  if (entries.empty()) return {};
  // The sort is stable, so interfaces sharing LONG_MAX stay in the order of the table.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
  std::vector<std::pair<uint32_t, uint32_t>> counters;
  for (const Entry& e : entries) counters.emplace_back(e.in, e.out);
  return counters;
}

void InterfaceSpeed::Read() {
  auto counters = ReadInterfaceCounters();
  if (!counters.empty()) counters_ = std::move(counters);
}

std::string InterfaceSpeed::Text(int index) {
  Read();
  if (index < 1 || index > static_cast<int>(counters_.size())) return "0.0";
  const uint32_t received = counters_[index - 1].first;
  // Zero stands for "no earlier look", so the first call yields a difference of 0. One lastIn_
  // serves whatever index is passed, so the result means something only while a caller keeps to
  // one index.
  if (lastIn_ == 0) lastIn_ = received;
  // Unsigned subtraction carries the difference over a wrap of the 32-bit counter: from 4294967000
  // to 704 it gives 1000 octets, shown as "1.0".
  const auto delta = static_cast<int32_t>(received - lastIn_);
  lastIn_ = received;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", delta / 1024.0);
  return text;
}

}  // namespace moque
