/*
 * Runs page requests through the HTTP layer and keeps the reason of a failed one after the call
 * has returned. Each request writes its outcome into a local FailureReason, which NoteFailure
 * copies into one mutex-guarded slot only if it is a real failure. A later success therefore
 * leaves an earlier reason readable until ClearFailure. The base class builds a web answer from a
 * plain byte request, while the network fetcher also takes headers and the final address from the
 * HTTP layer.
 */
#include "state/page_fetcher.h"

#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {

FailureReason PageFetcher::Failure() const {
  std::lock_guard lock(failureMutex_);
  return failure_;
}

void PageFetcher::ClearFailure() {
  std::lock_guard lock(failureMutex_);
  failure_ = {};
}

void PageFetcher::NoteFailure(const FailureReason& failure) {
  // A success must not reach the slot, or it would wipe the reason an earlier page left there.
  if (!failure.Failed()) return;
  std::lock_guard lock(failureMutex_);
  failure_ = failure;
}

std::string PageFetcher::Noted(PageRequest request, const std::string& address) {
  FailureReason failure;
  HttpRequestOptions options;
  options.failure = &failure;
  std::string page = request(address, options);
  NoteFailure(failure);
  return page;
}

std::string PageFetcher::RequestText(const std::string& address) { return Noted(HttpRequest, address); }

std::string PageFetcher::RequestBytes(const std::string& address) { return Noted(HttpRequestBytes, address); }

std::string PageFetcher::Fetch(const std::string& address) {
  FailureReason failure;
  std::string page = FetchPage(address, &failure);
  NoteFailure(failure);
  return page;
}

WebAnswer PageFetcher::RequestWebPage(const std::string& address) {
  // This request's own failure, with the fetcher's earlier one kept when it has none.
  const FailureReason earlier = Failure();
  // With the slot emptied, Failure() below can only give a reason noted since; the older one is
  // put back at the end if this request succeeds.
  ClearFailure();
  WebAnswer answer;
  answer.body = RequestBytes(address);
  answer.address = address;
  if (answer.body.size() > kMaxPageBytes) answer.failure = {FailureReason::Kind::TooLarge, 0, 0};
  else if (answer.body.empty()) answer.failure = Failure();
  // An empty body without a noted reason still counts as failed, so Ok() here implies a body.
  if (answer.body.empty() && !answer.failure.Failed()) answer.failure = {FailureReason::Kind::Incomplete, 0, 0};
  if (!answer.Ok()) answer.body.clear();
  NoteFailure(answer.Ok() ? earlier : answer.failure);
  return answer;
}

namespace {

// The last answer's Content-Type (after redirects the headers of every answer are there).
std::string ContentTypeOf(const std::string& headers) {
  std::string type;
  // Each match overwrites the one before, so the last header wins; 13 is the length of
  // "content-type:".
  for (const std::string& line : SplitText(headers, "\r\n"))
    if (ToLowerText(line).rfind("content-type:", 0) == 0) type = TrimSpaces(line.substr(13));
  return type;
}

class HttpFetcher : public PageFetcher {
 public:
  WebAnswer RequestWebPage(const std::string& address) override {
    WebAnswer answer;
    std::string headers;
    HttpRequestOptions options;
    options.openWeb = true;
    options.maxBytes = kMaxPageBytes;
    options.responseHeaders = &headers;
    options.finalAddress = &answer.address;
    options.failure = &answer.failure;
    answer.body = HttpRequestBytes(address, options);
    answer.contentType = ContentTypeOf(headers);
    // Without a reported final address, the answer counts as coming from the address asked for.
    if (answer.address.empty()) answer.address = address;
    if (!answer.Ok()) answer.body.clear();
    NoteFailure(answer.failure);
    return answer;
  }
};

}  // namespace

PageFetcher& NetworkFetcher() {
  static HttpFetcher fetcher;
  return fetcher;
}

std::unique_ptr<PageFetcher> NewNetworkFetcher() { return std::make_unique<HttpFetcher>(); }

}  // namespace moque
