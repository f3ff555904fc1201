// How the readers fetch pages. The network fetcher calls the HTTP layer; tests and fuzz
// targets put a fake in its place to feed pages to the readers' cutting logic.
#pragma once
#include <string>

namespace moque {

class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  virtual std::string RequestText(const std::string& address);   // HttpRequest, text form
  virtual std::string RequestBytes(const std::string& address);  // HttpRequest, byte form
  virtual std::string Fetch(const std::string& address);         // FetchPage
  // The byte form with the answer's Content-Type header ("" when none). Fetchers that know
  // of no headers give the byte form and "".
  virtual std::string RequestWithType(const std::string& address, std::string* contentType);
};

// The fetcher that goes to the network (stateless, shared).
PageFetcher& NetworkFetcher();

}  // namespace moque
