// How the readers fetch pages. The network fetcher calls the HTTP layer; tests and fuzz
// targets put a fake in its place to feed pages to the readers' cutting logic.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "http/failure_reason.h"
#include "http/http_client.h"

namespace moque {

// A page of the open web as the page kind and site recipes take it.
struct WebAnswer {
  std::string body;         // empty when the page failed
  std::string contentType;  // the answer's Content-Type header, "" when none
  std::string address;      // where the answer came from, after redirects
  FailureReason failure;    // None when a whole 2xx answer of at most kMaxPageBytes came

  bool Ok() const { return !failure.Failed(); }
};

// Every fetcher keeps the last failure of the requests made through it, so a reading's
// failure travels with the reading: each reading asks through a fetcher of its own.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  virtual std::string RequestText(const std::string& address);   // HttpRequest, text form
  virtual std::string RequestBytes(const std::string& address);  // HttpRequest, byte form
  virtual std::string Fetch(const std::string& address);         // FetchPage
  // A page of the open web: the address as written, only a whole 2xx answer counts, and the
  // address it came from after redirects. Fetchers that know of no headers give the byte
  // form (its empty answer a failure) as coming from the address asked for.
  virtual WebAnswer RequestWebPage(const std::string& address);

  // The last failure of a request through this fetcher since ClearFailure (None when every
  // one was answered with a whole page: a status below 400, or a web page as RequestWebPage
  // takes it). Readers that only see empty pages leave the reason here for whoever reports
  // the reading.
  FailureReason Failure() const;
  void ClearFailure();

 protected:
  // A fake that answers with failures tells them here.
  void NoteFailure(const FailureReason& failure);

 private:
  using PageRequest = std::string (*)(const std::string&, const HttpRequestOptions&);
  // The request's page, its failure noted.
  std::string Noted(PageRequest request, const std::string& address);

  mutable std::mutex failureMutex_;  // a shared fetcher may be asked from several threads
  FailureReason failure_;
};

// The fetcher that goes to the network, shared (its failures are everybody's).
PageFetcher& NetworkFetcher();
// A fetcher of one's own that goes to the network, such as a reading takes.
std::unique_ptr<PageFetcher> NewNetworkFetcher();

}  // namespace moque
