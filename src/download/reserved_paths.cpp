#include "download/reserved_paths.h"

#include <algorithm>

namespace moque {
namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether some name of the set starts with `start`: the first name not below it tells.
bool AnyStartsWith(const std::multiset<std::string>& names, const std::string& start) {
  const auto it = names.lower_bound(start);
  return it != names.end() && StartsWith(*it, start);
}

}  // namespace

void ReservedPathList::push_back(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t cut = slash == std::string::npos ? 0 : slash + 1;
  byDirectory_[path.substr(0, cut)].insert(path.substr(cut));
  ++count_;
}

// A claimed path is a directory D2 ending in "/" followed by a name without "/". When the
// path sought is D + N (D ending in its last "/"), it can sit in D2 + name in two ways only:
// wholly inside D2, or with D ending D2 and N starting the name, since N holds no "/".
bool ReservedPathList::ContainsWithin(const std::string& path) const {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    // No "/" to anchor on (this program's paths always have one): look at everything.
    for (const std::string& full : Paths())
      if (full.find(path) != std::string::npos) return true;
    return false;
  }
  const std::string directory = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  for (const auto& [claimedDirectory, names] : byDirectory_) {
    if (claimedDirectory.find(path) != std::string::npos) return true;
    if (EndsWith(claimedDirectory, directory) && AnyStartsWith(names, name)) return true;
  }
  return false;
}

void ReservedPathList::clear() {
  std::map<std::string, std::multiset<std::string>>().swap(byDirectory_);
  count_ = 0;
}

std::vector<std::string> ReservedPathList::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(count_);
  for (const auto& [directory, names] : byDirectory_)
    for (const std::string& name : names) paths.push_back(directory + name);
  return paths;
}

bool ReservedPathList::operator==(const std::vector<std::string>& paths) const {
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> mine = Paths();
  std::sort(mine.begin(), mine.end());
  return mine == sorted;
}

}  // namespace moque
