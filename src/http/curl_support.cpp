#include "http/curl_support.h"

#include <fcntl.h>
#include <time.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque::detail {
namespace {

// One cookie store for the whole process, like the platform service the program was made
// for: a cookie set by one answer goes with the next request to that host, on any thread.
class Share {
 public:
  Share() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    handle_ = curl_share_init();
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Share::Lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* handle() const { return handle_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->locks_[Index(data)].unlock();
  }
  static int Index(curl_lock_data data) {
    return (data >= 0 && data < CURL_LOCK_DATA_LAST) ? static_cast<int>(data) : 0;
  }

  CURLSH* handle_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

CURLSH* SharedState() {
  // Never destroyed: workers are not joined and may still run at exit.
  static Share* share = new Share;
  return share->handle();
}

// Idle handles beyond this many are closed with their connections: more than the task
// counts people use, few enough that idle sockets stay a handful.
constexpr size_t kMaxIdleHandles = 16;

// Easy handles that finished their call, newest last. A handle owns its connection cache
// and certificate store (libcurl keeps both per handle); connections are not put in the
// share, as libcurl does not support sharing them between threads that run at once.
class EasyPool {
 public:
  CURL* Take() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();  // the newest has the warmest connection
        idle_.pop_back();
        return handle;
      }
    }
    CURL* handle = curl_easy_init();
    if (!handle) return nullptr;
    curl_easy_setopt(handle, CURLOPT_SHARE, SharedState());  // kept by curl_easy_reset
    std::lock_guard<std::mutex> guard(mutex_);
    ++made_;
    return handle;
  }

  void Give(CURL* handle) {
    // curl_easy_reset forgets the cookie-file list without freeing it: free it first. That
    // also lets go of the shared cookie store, which the next call joins again.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, nullptr);
    // Drops every option of the call (its header lists and callbacks end with it); the
    // connections, the certificate store and the share stay.
    curl_easy_reset(handle);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (idle_.size() < kMaxIdleHandles) {
        idle_.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

  // Closes every idle handle with its connections.
  void CloseIdle() {
    std::vector<CURL*> idle;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      idle.swap(idle_);
    }
    for (CURL* handle : idle) curl_easy_cleanup(handle);
  }

  EasyPoolCounts Counts() {
    std::lock_guard<std::mutex> guard(mutex_);
    return {made_, static_cast<long>(idle_.size())};
  }

 private:
  std::mutex mutex_;
  std::vector<CURL*> idle_;
  long made_ = 0;
};

EasyPool& Pool() {
  // Never destroyed, like the share its handles are joined to.
  static EasyPool* pool = new EasyPool;
  return *pool;
}

// The bundle a user points curl-based tools at, as curl itself reads it: CURL_CA_BUNDLE
// first, then SSL_CERT_FILE; neither set means the system store libcurl was built with.
const char* CertificateBundle() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

// Connections outlive their call now: a program the user starts from here (a folder opened
// in the file manager) must not inherit them.
int CloseOnExec(void*, curl_socket_t socket, curlsocktype) {
  const int flags = ::fcntl(socket, F_GETFD);
  if (flags >= 0) ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
  return CURL_SOCKOPT_OK;
}

}  // namespace

CurlEasy NewEasyHandle() {
  SharedState();  // curl_global_init comes before the first handle
  CurlEasy easy(Pool().Take());
  if (!easy) return easy;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Joined again after a reuse: the share is the cookie store, and the cookie-file list
  // ("" = no file) switches the cookie engine on for this call.
  curl_easy_setopt(h, CURLOPT_SHARE, SharedState());
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The bytes the server sent are what callers get, compressed or not.
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &CloseOnExec);
  // An https proxy is checked against the same bundle, as curl does.
  if (const char* bundle = CertificateBundle()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, bundle);
  }
#if LIBCURL_VERSION_NUM >= 0x075700
  // The parsed store is kept with the handle; an hour lets a renewed system store in.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 3600L);
#endif
  return easy;
}

void GiveBackEasyHandle(CURL* handle) {
  if (handle) Pool().Give(handle);
}

EasyPoolCounts EasyPoolState() { return Pool().Counts(); }

}  // namespace moque::detail

namespace moque {

void CloseIdleConnections() { detail::Pool().CloseIdle(); }

}  // namespace moque

namespace moque::detail {

bool AppendHeaders(CurlList& list, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    list.release();
    list.reset(next);
  }
  return true;
}

bool ApplyRouting(CURL* handle, Routing& routing) {
  const std::string target = ConnectTo();
  routing.active = false;
  if (target.empty()) return true;
  if (HasControlBytes(target)) return false;
  // Empty host and port: the rule applies to every connection, redirects included.
  if (!AppendHeaders(routing.list, {"::" + target})) return false;
  curl_easy_setopt(handle, CURLOPT_CONNECT_TO, routing.list.get());
  routing.active = true;
  return true;
}

void ApplyProxy(CURL* handle, const Routing& routing, const std::string& callProxy) {
  const std::string proxy = routing.active ? "" : !callProxy.empty() ? callProxy : Proxy();
  if (routing.active || !proxy.empty()) curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
}

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The address's scheme and host, lower case ("" when it has none).
std::pair<std::string, std::string> SchemeAndHost(const std::string& address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos) return {"", ""};
  std::string authority = address.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') authority = authority.substr(1, authority.find(']') - 1);
  else authority = authority.substr(0, authority.find(':'));
  return {LowerAscii(address.substr(0, schemeEnd)), LowerAscii(authority)};
}

// libcurl's reading of no_proxy: "*", or names of which the host is one or below one.
bool NoProxyFor(const std::string& host) {
  std::string list = EnvironmentValue("no_proxy");
  if (list.empty()) list = EnvironmentValue("NO_PROXY");
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = LowerAscii(list.substr(start, end - start));
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty() && name.front() == '.') name.erase(0, 1);
    if (name == "*") return true;
    if (!name.empty() && (host == name || (host.size() > name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0 &&
                                            host[host.size() - name.size() - 1] == '.')))
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string ProxyInUse(const std::string& address, const Routing& routing, const std::string& callProxy) {
  if (routing.active) return "";
  if (!callProxy.empty()) return callProxy;
  if (std::string set = Proxy(); !set.empty()) return set;
  const auto [scheme, host] = SchemeAndHost(address);
  if (NoProxyFor(host)) return "";
  std::string proxy = scheme == "https" ? EnvironmentValue("https_proxy") : EnvironmentValue("http_proxy");
  if (proxy.empty() && scheme == "https") proxy = EnvironmentValue("HTTPS_PROXY");
  if (proxy.empty()) proxy = EnvironmentValue("all_proxy");
  if (proxy.empty()) proxy = EnvironmentValue("ALL_PROXY");
  return proxy;
}

std::string ProxyShown(const std::string& proxy) {
  const size_t schemeEnd = proxy.find("://");
  std::string authority = schemeEnd == std::string::npos ? proxy : proxy.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  return authority;
}

FailureReason ProxyFailure(CURL* handle, const std::string& proxy, CURLcode code) {
  using Kind = FailureReason::Kind;
  if (proxy.empty()) return {};
  FailureReason reason;
  reason.proxy = ProxyShown(proxy);
  const size_t schemeEnd = proxy.find("://");
  const std::string scheme = schemeEnd == std::string::npos ? "http" : LowerAscii(proxy.substr(0, schemeEnd));
  long connect = 0, status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  const bool known = scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
                     scheme == "socks5" || scheme == "socks5h";
  if (!known && code != CURLE_OK) {
    reason.kind = Kind::ProxyUnusable;
    reason.proxy = scheme + "://" + reason.proxy;
    return reason;
  }
  // A plain http request through an http proxy gets the proxy's own 407 as its answer.
  const bool httpProxy = scheme == "http" || scheme == "https";
  // Only the proxy answers CONNECT: a 401 there is its refusal too (tinyproxy sends one for a
  // wrong password).
  if (connect == 407 || connect == 401 || (httpProxy && status == 407 && connect == 0)) {
    reason.kind = Kind::ProxyLogin;
    reason.status = connect != 0 ? connect : 407;
    return reason;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      reason.kind = Kind::ProxyUnreachable;
      reason.error = 1;
      return reason;
    case CURLE_COULDNT_CONNECT:
      reason.kind = Kind::ProxyUnreachable;
      return reason;
    case CURLE_PROXY: {
      long detail = 0;
      curl_easy_getinfo(handle, CURLINFO_PROXY_ERROR, &detail);
      switch (static_cast<CURLproxycode>(detail)) {
        case CURLPX_NO_AUTH:
        case CURLPX_USER_REJECTED:
        case CURLPX_SEND_AUTH:
        case CURLPX_RECV_AUTH:
        case CURLPX_REQUEST_FAILED:
          reason.kind = Kind::ProxyLogin;
          return reason;
        case CURLPX_RESOLVE_HOST:  // socks5: the name is resolved here, and was not found
          reason.kind = Kind::ProxyFailed;
          reason.error = 1;
          return reason;
        default:
          reason.kind = Kind::ProxyFailed;
          return reason;
      }
    }
    default: break;
  }
  // The proxy answered CONNECT with a refusal of its own (502, 503: the host is down).
  if (connect >= 300) {
    reason.kind = Kind::ProxyFailed;
    reason.status = connect;
    return reason;
  }
  return {};
}

bool HasControlBytes(const std::string& text) {
  for (unsigned char b : text) {
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::string EncodeUnsafeBytes(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    if (b == ' ' || b >= 0x80) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

InactivityWatch::InactivityWatch(long limitMs, bool heedStops) : limit_(limitMs), heedStops_(heedStops) {
  const HttpLimits limits = GetHttpLimits();
  slowBytesPerSecond_ = limits.lowSpeedBytesPerSecond;
  slowMs_ = limits.lowSpeedMs;
}

FailureReason InactivityWatch::Reason() const {
  if (stopped_) return {FailureReason::Kind::Stopped, 0, 0};
  if (timedOut_) return {FailureReason::Kind::Timeout, 0, 0};
  if (tooSlow_) return FailureReason::TooSlowFor(slowBytesPerSecond_, slowMs_);
  return {};
}

void InactivityWatch::Watch(CURL* handle) {
  handle_ = handle;
  last_ = MonotonicMs();
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &InactivityWatch::OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

int InactivityWatch::OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* watch = static_cast<InactivityWatch*>(self);
  if (watch->heedStops_ && PageRequestsStopped()) {
    watch->stopped_ = true;
    return 1;
  }
  const int64_t now = MonotonicMs();
  curl_off_t connectedUs = 0;
  curl_off_t requestUs = 0;
  curl_easy_getinfo(watch->handle_, CURLINFO_CONNECT_TIME_T, &connectedUs);
  // A kept connection shows no connect time; its request going out shows it stands.
  curl_easy_getinfo(watch->handle_, CURLINFO_PRETRANSFER_TIME_T, &requestUs);
  // Until the first connection stands, the connect limit is the one that counts.
  const bool connected = connectedUs != 0 || requestUs != 0;
  if (!connected || down != watch->down_ || up != watch->up_) {
    watch->down_ = down;
    watch->up_ = up;
    watch->last_ = now;
    if (!connected) return 0;
  } else if (now - watch->last_ > watch->limit_) {
    // Checked first: a transfer where nothing moves at all has timed out, however slow.
    watch->timedOut_ = true;
    return 1;
  }
  if (watch->periodStart_ < 0) {
    watch->periodStart_ = now;
    watch->periodBytes_ = down + up;
  }
  const int64_t period = now - watch->periodStart_;
  // Under the user's own speed limit a transfer may be as slow as its share of it.
  if (watch->slowMs_ <= 0 || period <= watch->slowMs_ || RateLimited()) return 0;
  if ((down + up - watch->periodBytes_) * 1000 < static_cast<curl_off_t>(watch->slowBytesPerSecond_) * period) {
    watch->tooSlow_ = true;
    return 1;
  }
  watch->periodStart_ = now;
  watch->periodBytes_ = down + up;
  return 0;
}

}  // namespace moque::detail
