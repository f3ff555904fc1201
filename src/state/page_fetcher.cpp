#include "state/page_fetcher.h"

#include "http/http_client.h"

namespace moque {

std::string PageFetcher::RequestText(const std::string& address) { return HttpRequest(address); }

std::string PageFetcher::RequestBytes(const std::string& address) { return HttpRequestBytes(address); }

std::string PageFetcher::Fetch(const std::string& address) { return FetchPage(address); }

PageFetcher& NetworkFetcher() {
  static PageFetcher fetcher;
  return fetcher;
}

}  // namespace moque
