/*
 * Turns each address a recipe asks for into a blocking HTTP request and its outcome into a
 * FetchResult, noting the address first.
 */
#include "support/recipe_fetch.h"

#include "http/http_client.h"

namespace moque::test {

RecipeFetch RecipeHttpFetch::Callback() {
  // Captures this, so the object must outlive the callback. The lock is released before the
  // request, so Asked() needn't wait for the network.
  return [this](const std::string& address) {
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(address);
    }
    FailureReason failure;
    HttpRequestOptions options;
    options.failure = &failure;
    std::string body = HttpRequestBytes(address, options);
    if (failure.Failed()) return FetchResult{false, {}, failure.Text(), {}};
    return FetchResult{true, std::move(body), {}, {}};
  };
}

std::vector<std::string> RecipeHttpFetch::Asked() {
  std::lock_guard lock(mutex_);
  return asked_;
}

}  // namespace moque::test
