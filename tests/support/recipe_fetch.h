// The fetch callback of site recipes over the HTTP layer, as the programs wire it, keeping
// the addresses it was asked for.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "recipes/recipe.h"

namespace moque::test {

class RecipeHttpFetch {
 public:
  RecipeFetch Callback();
  std::vector<std::string> Asked();

 private:
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

}  // namespace moque::test
