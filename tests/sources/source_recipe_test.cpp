// What a site recipe's fetch hands the runner: the page, or why there is none.
#include "sources/source_recipe.h"

#include <gtest/gtest.h>

#include "http/http_client.h"
#include "support/page_function.h"

namespace moque {
namespace {

// The fake fetcher picks its body by the end of the address. A body of exactly kMaxPageBytes still
// passes, one byte more is refused, and an empty body counts as a failed transfer.
TEST(RecipeFetchThrough, APageOrItsReason) {
  test::PageFunction pages([](const std::string& address) {
    if (address.ends_with("/huge")) return std::string(kMaxPageBytes + 1, 'x');
    if (address.ends_with("/limit")) return std::string(kMaxPageBytes, 'x');
    if (address.ends_with("/empty")) return std::string();
    return std::string("<p>page</p>");
  });
  const RecipeFetch fetch = FetchThrough(pages);
  struct Case {
    const char* address;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"http://a.emu/page", true, ""},
      {"http://a.emu/limit", true, ""},
      {"http://a.emu/huge", false, "page larger than 32 MB"},
      {"http://a.emu/empty", false, "transfer incomplete"},
  };
  for (const Case& c : cases) {
    const FetchResult result = fetch(c.address);
    EXPECT_EQ(result.ok, c.ok) << c.address;
    EXPECT_EQ(result.error, c.error) << c.address;
    // A refused page carries no address either, so the expected value switches with c.ok.
    EXPECT_EQ(result.address, c.ok ? std::string(c.address) : std::string());
    // Reads as an implication: only a failed result has to have an empty body.
    EXPECT_TRUE(result.ok || result.body.empty()) << c.address;
  }
}

}  // namespace
}  // namespace moque
