// What the page requests and the picture transfers share on top of libcurl: the process-wide
// cookie store, the routing, proxy and limit settings, address checks and the inactivity watchdog.
#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/failure_reason.h"

namespace moque::detail {

// Gives an easy handle back to the process-wide pool (see NewEasyHandle).
void GiveBackEasyHandle(CURL* handle);

// Owns one checked-out easy handle and the header lists it points at.
struct CurlEasyDeleter {
  void operator()(CURL* handle) const { GiveBackEasyHandle(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// An easy handle from the process-wide pool, reset to the settings every call has in common:
// HTTP/1.1, redirects (http and https only, at most 10), no content decoding, no signals, the
// cookie engine on, the certificate bundle of SSL_CERT_FILE / CURL_CA_BUNDLE when one is set.
// A pooled handle keeps its open connections and its parsed certificate store from one call
// to the next; every handle is joined to the process-wide share (cookies, DNS answers, TLS
// sessions), so what one thread learned serves the others.
CurlEasy NewEasyHandle();

// How many easy handles the pool has made and how many lie idle (tests).
struct EasyPoolCounts {
  long made = 0;
  long idle = 0;
};
EasyPoolCounts EasyPoolState();

// Appends lines to a curl header list; false when libcurl is out of memory.
bool AppendHeaders(CurlList& list, const std::vector<std::string>& lines);

// Routes every connection of the handle to the connect_to address when one is set. Returns
// the list the handle points at (it must live as long as the transfer), and whether routing
// is on so the caller can skip proxies.
struct Routing {
  CurlList list;
  bool active = false;
};
bool ApplyRouting(CURL* handle, Routing& routing);

// The proxy of one call: none when routing is on (the emulated hosts sit behind it), else the
// call's own when it names one, else the SetProxy one, else libcurl's choice from the
// environment (http_proxy, https_proxy, all_proxy, no_proxy), as curl itself makes it.
void ApplyProxy(CURL* handle, const Routing& routing, const std::string& callProxy = "");

// The proxy a request for this address goes through, as ApplyProxy sets it up: none with
// routing, the call's own, the SetProxy one, else the one libcurl takes from the environment
// (http_proxy; https_proxy or HTTPS_PROXY; all_proxy or ALL_PROXY; unless no_proxy names the
// host). "" for none.
std::string ProxyInUse(const std::string& address, const Routing& routing, const std::string& callProxy = "");
// "host:port" of a proxy address: its scheme (http:// when it has none), user and password
// left out, so it can be shown.
std::string ProxyShown(const std::string& proxy);
// Why the exchange failed as the proxy's fault: it refused the login (407, or a socks proxy's
// refusal), could not be reached or resolved, could not reach the host, or is no proxy at
// all. None when the proxy is not to blame (or there is none).
FailureReason ProxyFailure(CURL* handle, const std::string& proxy, CURLcode code);

// True when the text holds a byte below 0x20 or 0x7F: such a text must never reach a request
// line or a header line, where CR and LF would start lines of their own.
bool HasControlBytes(const std::string& text);

// Space and bytes of 0x80 and above as %XX, byte by byte; everything else unchanged.
std::string EncodeUnsafeBytes(const std::string& text);

// The shared speed limit (RequestPacing::rateBytesPerSecond): a body's writer calls this for
// every block and is held as long as the limit asks. Costs one relaxed load without a limit.
// With heedPageStops a stop of page requests ends the wait.
void PaceBytes(size_t bytes, bool heedPageStops = false);
bool RateLimited();
// Sleeps ms, in short steps that look at `stopped`; false when it ended the wait.
bool WaitUnlessStopped(long long ms, const std::function<bool()>& stopped);
// Page requests keep the pause of RequestPacing between them: called with false before a
// request (waits out the rest of the pause; a stop of page requests ends it) and with true
// after it.
void PauseBeforePageRequest(bool done);

// Milliseconds of a clock that never goes back (<chrono> cannot be compiled for GBK texts).
int64_t MonotonicMs();

// Ends a transfer that has received and sent nothing for `limitMs`, one that moved fewer bytes
// than the low-speed limit of HttpLimits allows over its period, and, when told to heed
// stops, one that is running while page requests are stopped (StopPageRequests). Hook it up
// with Watch(); the clock starts again whenever a byte moves in either direction.
class InactivityWatch {
 public:
  explicit InactivityWatch(long limitMs, bool heedStops = false);
  void Watch(CURL* handle);
  // Why the watch ended the transfer (None when it did not).
  FailureReason Reason() const;

 private:
  static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up);
  long limit_;
  bool heedStops_;
  long slowBytesPerSecond_;
  long slowMs_;
  bool timedOut_ = false;
  bool stopped_ = false;
  bool tooSlow_ = false;
  int64_t last_ = 0;
  int64_t periodStart_ = -1;  // the low-speed period, from when the first connection stood
  curl_off_t periodBytes_ = 0;
  curl_off_t down_ = -1;
  curl_off_t up_ = -1;
  CURL* handle_ = nullptr;
};

}  // namespace moque::detail
