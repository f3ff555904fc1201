// The target paths claimed by the workers of a run. The one question asked of them, whether
// some claimed path contains a given path, is answered without looking at every claimed
// path: a run of any length costs the same per picture.
#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace moque {

class ReservedPathList {
 public:
  void push_back(const std::string& path);
  // True when some claimed path holds `path` as a substring (bytes compared as they are).
  bool ContainsWithin(const std::string& path) const;
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear();  // also gives the memory back
  std::vector<std::string> Paths() const;  // every claimed path, by directory and name
  bool operator==(const std::vector<std::string>& paths) const;

 private:
  // Claimed paths split after their last "/": directory -> names. Paths without a "/" sit
  // under the empty directory.
  std::map<std::string, std::multiset<std::string>> byDirectory_;
  size_t count_ = 0;
};

}  // namespace moque
