// Address parsing, page requests and picture transfer on libcurl.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "http/failure_reason.h"
#include "http/host_pace.h"

namespace moque {

// Address parsing: plain textual cuts, quirks included (see the tests for the contract).
std::string UrlServer(const std::string& address);
int UrlPort(const std::string& address);
std::string UrlPath(const std::string& address);
std::string UrlHost(const std::string& address, bool keepPort = false);

// Page requests. Every failure gives the empty result; the HTTP status is not examined.
// An address (or header line) holding a control byte is never sent, so no address can add
// lines to a request; spaces and bytes of 0x80 and above travel percent-encoded.
struct HttpRequestOptions {
  std::string method;        // "" = GET; only POST (any case) is kept, anything else is GET
  std::string proxy;         // "host:port" (an http proxy) for this call, "" = as SetProxy says
  std::string headerLines;   // complete lines, each ending in "\r\n"
  std::string body;
  std::string* responseHeaders = nullptr;
  FailureReason* failure = nullptr;  // why the exchange failed (None when it did not)
  // A page of the open web (the page kind, site recipes): the request goes to the address
  // as written (http or https, port, IPv6 literal, user information) instead of the server,
  // port and path the address parsing finds, with a current browser's agent and Accept lines
  // and no Referer, and an answer other than 2xx is a failure.
  bool openWeb = false;
  // A body longer than this ends the exchange (FailureReason::Kind::TooLarge); 0 = no bound.
  size_t maxBytes = 0;
  long* status = nullptr;               // the last answer's status, 0 when none came
  std::string* finalAddress = nullptr;  // where the last answer came from, after redirects
};
// The largest page the page reader and the site recipes take: far beyond any real page,
// small enough to hold and parse.
inline constexpr size_t kMaxPageBytes = size_t{32} << 20;
std::string HttpRequest(const std::string& address, const HttpRequestOptions& options = {});       // text form
std::string HttpRequestBytes(const std::string& address, const HttpRequestOptions& options = {});  // byte form
// Byte form, retried up to three times while empty; failure: why the last try failed, as
// HttpRequestOptions::failure tells it.
std::string FetchPage(const std::string& address, FailureReason* failure = nullptr);
// While stopped, page requests in progress are abandoned and new ones fail at once
// (FailureReason::Kind::Stopped); picture transfers are not affected.
void StopPageRequests(bool stop);
bool PageRequestsStopped();

// Picture transfer straight into a file. filePath is a file-system path (UTF-8 on Linux).
// Result: the announced Content-Length, 0 when there is none (or it exceeds 32 bits), -1 when
// no answer came, the address is unusable (control bytes, not http/https) or the file cannot
// be created.
// progress(announcedLength, bytesSoFar, elapsedMs, userValue) after every block written.
using TransferProgress = std::function<void(int32_t announced, int32_t total, int32_t elapsedMs, int32_t userValue)>;
struct TransferOutcome {
  long httpStatus = 0;       // 0 when no answer came
  bool completed = false;    // the body ended cleanly (no broken connection, no time-out, no write error)
  int64_t bytesWritten = 0;  // the file's length: a resumed transfer counts the bytes it kept
  std::string sha256;        // of the whole picture's bytes, lower-case hex, when completed
  FailureReason reason;      // why the transfer did not complete (None when it did)
  long retryAfterSeconds = -1;  // what a Retry-After line asked for, -1 when none was readable
  RateSignal rate;              // what the answer tells of its host's limits
  // The answer said Accept-Ranges: bytes for a body sent as is: a break can be resumed, with
  // the validator (its ETag, else its Last-Modified) telling the server which version to go on.
  // Only a body whose whole length and version the answer told is resumable.
  bool resumable = false;
  std::string validator;
  int64_t length = -1;  // the whole picture's length as its answer announced it, -1 when unknown
  // A resume the server did not honour (416, or a part other than the rest asked for): nothing
  // was kept, and the next attempt asks for the whole picture.
  bool resumeRefused = false;
};
// Where a broken transfer goes on: the bytes the file already holds (the first `offset`
// bytes of the picture), the validator of the answer they came from and the whole length it
// announced. A server that answers 200 instead of 206 (the picture changed, or ranges are not
// served after all) gives the whole picture again, and the file is written from its start.
// A 206 is taken only for the rest asked for: from `offset` to `length`, of that validator.
struct ResumePoint {
  int64_t offset = 0;
  std::string validator;
  int64_t length = 0;
};
int32_t DownloadFile(const std::string& address, const std::string& filePath, int32_t userValue,
                     const TransferProgress& progress, const std::optional<std::string>& referer = std::nullopt,
                     TransferOutcome* outcome = nullptr);
// The same into an open, empty file the caller owns: it is written from its start and stays
// open (the caller names and closes it), so no path is opened for it.
// With `digest` the outcome carries the picture's SHA-256 (else it is left "").
// With a resume point the file holds that many bytes of the picture and the rest is asked for;
// the result is then the whole picture's length.
int32_t DownloadToFile(const std::string& address, int fd, int32_t userValue, const TransferProgress& progress,
                       const std::optional<std::string>& referer = std::nullopt, TransferOutcome* outcome = nullptr,
                       const ResumePoint* resume = nullptr, bool digest = false);

// Where a picture's address leads: the address of the answer that ends its redirects (the
// address itself when it answers at once), asked as a picture transfer asks it (cookies,
// proxy, routing, referer) with the body left unread. "" with *failure set when no 2xx answer
// ended the redirects. For handing a picture on with the cookies of the host that serves it.
std::string AddressAfterRedirects(const std::string& address, const std::string& referer,
                                  FailureReason* failure = nullptr);

// The bytes of picture bodies this process has received so far, all transfers together
// (resumed ones count what they receive): the program's own download speed is its rise.
int64_t ReceivedPictureBytes();

// Closes the connections kept open for the next request (those of requests in progress stay).
// A server that waits for its idle connections before it stops then need not wait for ours.
void CloseIdleConnections();

// Process-wide network settings.
// The agent pages of the open web are asked for with; "" (or a text with a byte outside
// printable ASCII, which no header line may hold) means a current browser's.
void SetBrowserAgent(const std::string& agent);
std::string BrowserAgent();
// The agent pages of the open web are asked for with: BrowserAgent(), else a current browser's.
// A picture asked for from its page (a Referer given) is asked for with it too.
std::string OpenWebAgent();
// connect_to "host:port": every connection goes there while requests keep their own address.
void SetConnectTo(const std::string& hostPort);
std::string ConnectTo();
// The proxy of page requests and picture transfers: "scheme://host[:port]" with http,
// https, socks5 or socks5h (user information allowed). "" means the environment's, as curl
// reads them (http_proxy, https_proxy, all_proxy, no_proxy). no_proxy applies to both, and
// connect_to routing goes around any proxy. false (nothing changed) for an unusable address.
bool SetProxy(const std::string& address);
std::string Proxy();
bool ValidProxyAddress(const std::string& address);
// Limits; tests may shorten them. Page requests: connect and inactivity 18,000 ms.
// Picture transfers: 60,000 ms without data. Both end when fewer than 1,024 bytes a second
// moved over 60,000 ms, so a server that trickles cannot hold a reading or a task slot.
struct HttpLimits {
  long pageConnectMs = 18000;
  long pageInactivityMs = 18000;
  long transferConnectMs = 60000;
  long transferInactivityMs = 60000;
  long lowSpeedBytesPerSecond = 1024;
  long lowSpeedMs = 60000;
  long waitSecondMs = 1000;  // how long one second of a refusing host's wait lasts
};
void SetHttpLimits(const HttpLimits& limits);
HttpLimits GetHttpLimits();

// Manners towards hosts, process-wide. Requests to each host keep its pace (HostPaces in
// http/host_pace.h): a host that refuses (429, 503) is asked less often, and for the time its
// Retry-After asks (seconds or an HTTP date) not at all. Such waits are not failed attempts;
// one request's (or one picture's) waits add up to maxWaitSeconds at most, after which it fails
// as still refused.
struct RequestPacing {
  int maxWaitSeconds = 600;
  long requestPauseMs = 0;           // between one page request and the next
  long long rateBytesPerSecond = 0;  // every body of the process together; 0 = no limit
  double requestsPerHost = 0;        // requests a second to any one host at most; 0 = as it accepts
};
void SetRequestPacing(const RequestPacing& pacing);
RequestPacing GetRequestPacing();
// A rate as written by users: a number of bytes a second, with K, M or G (1024-based), e.g.
// "500K", "2M", "1.5M". False for anything else, and for zero.
bool ParseRate(const std::string& text, long long* bytesPerSecond);
// Requests a second as written by users: a number above 0 and at most 1000, e.g. "4" or
// "0.5" (one every two seconds). False for anything else.
bool ParseRequestRate(const std::string& text, double* perSecond);

// 429 and 503 are the answers of a host that asks to be left alone for a while.
inline bool AsksToWait(long status) { return status == 429 || status == 503; }
// The seconds a Retry-After value asks for, counted from `now` (Unix time) for a date; -1
// when it is neither a number nor a date. A date already past asks for 0.
long RetryAfterSeconds(const std::string& value, long long now);

// The waits of one picture or page for hosts that refuse it.
class RefusalWaits {
 public:
  explicit RefusalWaits(int maxWaitSeconds) : maxMs_(static_cast<long long>(maxWaitSeconds) * 1000) {}
  // The next wait in milliseconds of the host's time: what it asked for (a second at least),
  // else the host's pace after the refusal (pacedMs); cut to what the cap leaves. -1 once the
  // cap is spent.
  long long Next(long askedSeconds, long long pacedMs = 1000);
  // The total waited so far, in whole seconds.
  long long WaitedSeconds() const { return waitedMs_ / 1000; }
  // The reason once the cap is spent: "HTTP 429 Too Many Requests: still refused after 600 s".
  FailureReason GiveUp(long status) const;

 private:
  long long maxMs_;
  long long waitedMs_ = 0;
};

// Tells the notice (a log line) that a host asked to wait, once per host until the notice
// is set again. Safe from any thread.
// The host of an http or https address as a notice names it and as the download engine counts
// its transfers: "host" or "host:port", in lower case, without user information.
std::string HostOfAddress(const std::string& address);
using HostWaitNotice = std::function<void(const std::string& host, long seconds)>;
void SetHostWaitNotice(HostWaitNotice notice);
void NoteHostWait(const std::string& host, long seconds);

}  // namespace moque
