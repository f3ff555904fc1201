/*
 * Decides in two steps which daemon gets each picture. CapacityFromAnswers reads a daemon's limits
 * and load, and SpreadPictures turns these into a quota per daemon, then fills the quotas album by
 * album. The quotas add up to exactly the number of pictures, and the filling loop relies on that.
 * No state is kept between calls.
 */
#include "export/aria2_spread.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace moque {

namespace {

// aria2 answers numbers as decimal strings; a number is taken too.
int NumberField(const nlohmann::json& object, const char* name, int fallback) {
  if (!object.is_object() || !object.contains(name)) return fallback;
  const nlohmann::json& value = object[name];
  if (value.is_number_integer()) return value.get<int>();
  if (!value.is_string()) return fallback;
  const std::string text = value.get<std::string>();
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number in range: "16" gives 16, while "16M", "-1" and an empty text
  // give the fallback.
  if (text.empty() || *end != '\0' || number < 0 || number > 1000000) return fallback;
  return static_cast<int>(number);
}

}  // namespace

int Aria2Capacity::Free() const { return std::max(0, maxConcurrent - active - waiting); }

Aria2Capacity CapacityFromAnswers(const nlohmann::json& globalOption, const nlohmann::json& globalStat) {
  Aria2Capacity capacity;
  capacity.maxConcurrent = NumberField(globalOption, "max-concurrent-downloads", capacity.maxConcurrent);
  capacity.active = NumberField(globalStat, "numActive", 0);
  capacity.waiting = NumberField(globalStat, "numWaiting", 0);
  return capacity;
}

std::vector<int> SpreadPictures(const std::vector<std::string>& albumOfPicture,
                                const std::vector<Aria2Capacity>& daemons) {
  const size_t pictures = albumOfPicture.size();
  if (daemons.empty()) return {};
  std::vector<int> where(pictures, 0);
  if (pictures == 0) return where;

  // Weights: the free capacity; a farm with nothing free shares by its sizes, then evenly.
  std::vector<long long> weight;
  long long total = 0;
  for (const Aria2Capacity& daemon : daemons) total += weight.emplace_back(daemon.Free());
  // Weights of at least 1 also keep total above zero for the division below.
  if (total == 0)
    for (size_t i = 0; i < daemons.size(); ++i) total += weight[i] = std::max(1, daemons[i].maxConcurrent);

  // Each daemon's share of the pictures, the rounding left-overs to the heaviest first.
  std::vector<long long> room(daemons.size());
  long long given = 0;
  // Rounded down: 10 pictures over weights 5, 3 and 1 give 5, 3 and 1, and the one left over goes
  // to the heaviest, making 6, 3 and 1.
  for (size_t i = 0; i < daemons.size(); ++i) given += room[i] = static_cast<long long>(pictures) * weight[i] / total;
  std::vector<size_t> byWeight(daemons.size());
  for (size_t i = 0; i < byWeight.size(); ++i) byWeight[i] = i;
  std::stable_sort(byWeight.begin(), byWeight.end(), [&](size_t a, size_t b) { return weight[a] > weight[b]; });
  for (size_t k = 0; given < static_cast<long long>(pictures); k = (k + 1) % byWeight.size(), ++given)
    ++room[byWeight[k]];

  // The albums in the order they first appear, each with its pictures.
  std::vector<std::vector<size_t>> albums;
  std::map<std::string, size_t> albumIndex;
  for (size_t p = 0; p < pictures; ++p) {
    auto [it, added] = albumIndex.emplace(albumOfPicture[p], albums.size());
    if (added) albums.emplace_back();
    albums[it->second].push_back(p);
  }
  for (const std::vector<size_t>& album : albums) {
    size_t next = 0;
    while (next < album.size()) {
      // Chosen anew for each piece, the first daemon winning a tie. With room 6, 3 and 1, an album
      // of 4 goes whole to the first, leaving 2; a second album of 4 puts 3 on the second daemon
      // and its last picture on the first.
      const size_t daemon = static_cast<size_t>(std::max_element(room.begin(), room.end()) - room.begin());
      // room sums to the pictures still unplaced, so the daemon picked has space for at least one
      // and the loop moves forward.
      const size_t take = std::min(album.size() - next, static_cast<size_t>(std::max(1LL, room[daemon])));
      for (size_t k = 0; k < take; ++k) where[album[next + k]] = static_cast<int>(daemon);
      room[daemon] -= static_cast<long long>(take);
      next += take;
    }
  }
  return where;
}

}  // namespace moque
