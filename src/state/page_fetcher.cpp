#include "state/page_fetcher.h"

#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {

std::string PageFetcher::RequestText(const std::string& address) { return HttpRequest(address); }

std::string PageFetcher::RequestBytes(const std::string& address) { return HttpRequestBytes(address); }

std::string PageFetcher::Fetch(const std::string& address) { return FetchPage(address); }

std::string PageFetcher::RequestWithType(const std::string& address, std::string* contentType) {
  contentType->clear();
  return RequestBytes(address);
}

namespace {

// The last answer's Content-Type (after redirects the headers of every answer are there).
std::string ContentTypeOf(const std::string& headers) {
  std::string type;
  for (const std::string& line : SplitText(headers, "\r\n"))
    if (ToLowerText(line).rfind("content-type:", 0) == 0) type = TrimSpaces(line.substr(13));
  return type;
}

class HttpFetcher : public PageFetcher {
 public:
  std::string RequestWithType(const std::string& address, std::string* contentType) override {
    std::string headers;
    HttpRequestOptions options;
    options.responseHeaders = &headers;
    std::string body = HttpRequestBytes(address, options);
    *contentType = ContentTypeOf(headers);
    return body;
  }
};

}  // namespace

PageFetcher& NetworkFetcher() {
  static HttpFetcher fetcher;
  return fetcher;
}

}  // namespace moque
