// How a hand-off spreads pictures over several aria2 daemons: by each daemon's free capacity,
// the pictures of one album kept on one daemon where that capacity allows.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace moque {

// What a daemon can take now: its max-concurrent-downloads less the downloads it is already
// running or holding in its queue (never below zero).
struct Aria2Capacity {
  int maxConcurrent = 5;
  int active = 0;
  int waiting = 0;
  int Free() const;
};

// The capacity read from aria2.getGlobalOption and aria2.getGlobalStat answers (aria2 sends
// its numbers as strings); a field it did not send keeps its default.
Aria2Capacity CapacityFromAnswers(const nlohmann::json& globalOption, const nlohmann::json& globalStat);

// For each picture (given by the album it belongs to, in list order), the index of the daemon
// it goes to. Each daemon's share follows its free capacity (all alike when none is free);
// albums are taken whole, largest share first, and split only where one album is larger than
// what the daemon with the most room left still has. No daemons: an empty answer.
std::vector<int> SpreadPictures(const std::vector<std::string>& albumOfPicture,
                                const std::vector<Aria2Capacity>& daemons);

}  // namespace moque
