// Page requests: one complete HTTP/1.1 exchange per call with a fixed, browser-like header set.
#include <time.h>

#include <optional>
#include <vector>

#include "http/curl_support.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

const char kAgentName[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
const char kDefaultAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const char kDefaultLanguage[] = "Accept-Language: zh-cn\r\n";
// Pages of the open web are asked for as a current browser asks: some sites answer the old
// agent above with a page for old browsers, or with none.
const char kBrowserAgentName[] =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
const char kBrowserLines[] =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
    "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8\r\n";

bool IsHostName(const std::string& server) {
  if (server.empty()) return false;
  for (unsigned char b : server) {
    const bool ok = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                    b == '.' || b == '_';
    if (!ok) return false;
  }
  return true;
}

// The address libcurl is given is rebuilt from the server, port and object name the address
// parsing finds, so that parsing alone decides where the request goes and what it asks for.
std::optional<std::string> RequestUrl(const std::string& address) {
  const std::string server = UrlServer(address);
  int port = UrlPort(address);
  if (port == 0) port = 80;  // no usable port number: the service's default
  if (!IsHostName(server) || port < 0 || port > 65535) return std::nullopt;
  return "http://" + server + ":" + std::to_string(port) + detail::EncodeUnsafeBytes(UrlPath(address));
}

// An open-web address goes as written, only its unsafe bytes escaped; libcurl reads the
// scheme, user information, host (IPv6 literals too) and port from it.
std::optional<std::string> GivenUrl(const std::string& address) {
  const std::string lower = ToLowerText(TextLeft(address, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return std::nullopt;
  return detail::EncodeUnsafeBytes(address);
}

// The given lines, then each default line the caller has not written in any letter case.
std::string CompleteHeaderLines(const std::string& address, const std::string& given) {
  std::string lines = given;
  if (FindText(lines, "Accept: ", 1, true) <= 0) lines += kDefaultAccept;
  if (FindText(lines, "Referer: ", 1, true) <= 0) lines += "Referer: " + address + "\r\n";
  if (FindText(lines, "Accept-Language: ", 1, true) <= 0) lines += kDefaultLanguage;
  return lines;
}

// Splits complete lines for libcurl; nullopt when a line holds a stray control byte.
std::optional<std::vector<std::string>> SplitHeaderLines(const std::string& lines) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find("\r\n", start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    if (detail::HasControlBytes(line)) return std::nullopt;
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 2;
  }
  return out;
}

struct Body {
  std::string text;
  size_t maxBytes = 0;  // 0 = no bound
  bool tooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* to) {
  auto* body = static_cast<Body*>(to);
  if (body->maxBytes > 0 && body->text.size() + size * count > body->maxBytes) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  body->text.append(data, size * count);
  detail::PaceBytes(size * count, true);
  return size * count;
}

// Keeps the header block of the last answer (after redirects and interim answers).
size_t CollectHeaders(char* data, size_t size, size_t count, void* headers) {
  auto* text = static_cast<std::string*>(headers);
  const std::string line(data, size * count);
  if (line.compare(0, 5, "HTTP/") == 0) text->clear();
  *text += line;
  return size * count;
}

// Records why an exchange failed, for the caller.
void NoteFailure(const HttpRequestOptions& options, const FailureReason& reason) {
  if (options.failure) *options.failure = reason;
}

std::string ExchangeOnce(const std::string& address, const HttpRequestOptions& options) {
  using Kind = FailureReason::Kind;
  auto fail = [&options](Kind kind) {
    NoteFailure(options, {kind, 0, 0});
    return std::string();
  };
  if (PageRequestsStopped()) return fail(Kind::Stopped);
  if (detail::HasControlBytes(address) || detail::HasControlBytes(options.proxy)) return fail(Kind::BadAddress);
  const std::optional<std::string> url = options.openWeb ? GivenUrl(address) : RequestUrl(address);
  if (!url) return fail(Kind::BadAddress);

  const bool post = ToUpperText(options.method) == "POST";
  // A typed address has no Referer in a browser either.
  std::string lines = options.openWeb ? options.headerLines + kBrowserLines
                                      : CompleteHeaderLines(address, options.headerLines);
  std::optional<std::vector<std::string>> headerLines = SplitHeaderLines(lines);
  if (!headerLines) return fail(Kind::BadAddress);
  if (FindText(lines, "User-Agent:", 1, true) <= 0) {
    headerLines->push_back("User-Agent: " + (options.openWeb ? OpenWebAgent() : std::string(kAgentName)));
  }
  // libcurl adds the Content-Length line after these, and leaves it out when a redirect
  // turns the POST into a GET.
  if (post && !options.body.empty()) {
    headerLines->push_back("Content-Type: application/x-www-form-urlencoded");
  } else if (post) {
    headerLines->push_back("Content-Type:");  // no form type for an empty body
  }
  // No lines of libcurl's own beyond Host (and Cookie when the store has one).
  headerLines->push_back("Expect:");

  detail::CurlEasy easy = detail::NewEasyHandle();
  if (!easy) return fail(Kind::Network);
  CURL* h = easy.get();
  detail::CurlList headerList;
  if (!detail::AppendHeaders(headerList, *headerLines)) return fail(Kind::Network);
  detail::Routing routing;
  if (!detail::ApplyRouting(h, routing)) return fail(Kind::Network);

  const HttpLimits limits = GetHttpLimits();
  detail::InactivityWatch watch(limits.pageInactivityMs, true);
  Body body;
  body.maxBytes = options.maxBytes;
  std::string responseHeaders;

  curl_easy_setopt(h, CURLOPT_URL, url->c_str());
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  const std::string callProxy = options.proxy.empty() ? "" : "http://" + options.proxy;
  detail::ApplyProxy(h, routing, callProxy);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.pageConnectMs);
  watch.Watch(h);
  if (post) {
    if (options.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.body.data());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (options.responseHeaders) {
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeaders);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &responseHeaders);
  }

  // A failed exchange keeps whatever body arrived before the failure.
  const CURLcode code = curl_easy_perform(h);
  if (options.responseHeaders) *options.responseHeaders = responseHeaders;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (options.status) *options.status = status;
  if (options.finalAddress) {
    const char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    *options.finalAddress = effective ? effective : *url;
  }
  FailureReason reason = FailureReason::FromCurlCode(code);
  if (body.tooLarge) reason = {Kind::TooLarge, 0, 0};
  else if (watch.Reason().Failed()) reason = watch.Reason();
  else if (code == CURLE_OK && (status >= 400 || (options.openWeb && (status < 200 || status > 299))))
    reason = FailureReason::FromStatus(status);
  // A failure the proxy caused names the proxy.
  if (reason.Failed() && reason.kind != Kind::TooLarge && reason.kind != Kind::Stopped)
    if (FailureReason proxied = detail::ProxyFailure(h, detail::ProxyInUse(*url, routing, callProxy), code); proxied.Failed())
      reason = proxied;
  NoteFailure(options, reason);
  return std::move(body.text);
}

// The value of a header line of the last answer (after redirects), "" when it has none.
std::string LastAnswerHeader(const std::string& headers, const char* name) {
  size_t block = 0;
  for (size_t at = headers.find("HTTP/"); at != std::string::npos; at = headers.find("\nHTTP/", at + 1))
    block = at;
  const std::string wanted = ToLowerText(name) + ":";
  size_t at = block;
  while ((at = headers.find('\n', at)) != std::string::npos) {
    ++at;
    if (ToLowerText(headers.substr(at, wanted.size())) == wanted) {
      const size_t end = headers.find_first_of("\r\n", at);
      return TrimSpaces(headers.substr(at + wanted.size(), end == std::string::npos ? std::string::npos : end - at - wanted.size()));
    }
  }
  return "";
}

// Waits for the host's pace to let a request start; false when a stop ended the wait.
bool WaitForPace(const std::string& host, PaceTicket* ticket) {
  int64_t waitUs = 0;
  while (!HostPaces::Shared().TryStart(host, ticket, &waitUs))
    if (!detail::WaitUnlessStopped((waitUs + 999) / 1000, [] { return PageRequestsStopped(); })) return false;
  return true;
}

// One exchange, repeated while the host answers 429 or 503 and the waits allowed last.
std::string Exchange(const std::string& address, const HttpRequestOptions& options) {
  if (options.failure) *options.failure = {};
  if (options.status) *options.status = 0;
  if (options.finalAddress) options.finalAddress->clear();
  HttpRequestOptions own = options;
  std::string headers;
  long status = 0;
  FailureReason failure;
  own.responseHeaders = &headers;
  own.status = &status;
  own.failure = &failure;
  RefusalWaits waits(GetRequestPacing().maxWaitSeconds);
  const std::string host = HostOfAddress(address);
  HostPaces& paces = HostPaces::Shared();
  for (;;) {
    detail::PauseBeforePageRequest(false);
    PaceTicket ticket;
    if (!WaitForPace(host, &ticket)) {
      NoteFailure(options, {FailureReason::Kind::Stopped, 0, 0});
      return "";
    }
    std::string body = ExchangeOnce(address, own);
    detail::PauseBeforePageRequest(true);
    if (options.responseHeaders) *options.responseHeaders = headers;
    if (options.status) *options.status = status;
    if (options.failure) *options.failure = failure;
    // Only the answers of a host are read for its limits; a failed connection tells nothing.
    const RateSignal signal =
        status == 0 ? RateSignal{}
                    : ReadRateSignal(status, [&](const char* name) { return LastAnswerHeader(headers, name); },
                                     static_cast<long long>(::time(nullptr)));
    if (status != 0) paces.Learn(host, ticket, signal);
    if (!AsksToWait(status) || failure.kind != FailureReason::Kind::HttpStatus) return body;
    const long long secondMs = GetHttpLimits().waitSecondMs;
    const long long pacedMs = secondMs > 0 ? paces.IntervalUs(host) / secondMs : 1000;
    const long long ms = waits.Next(signal.retryAfterSeconds, pacedMs);
    if (ms < 0) {
      NoteFailure(options, waits.GiveUp(status));
      return body;
    }
    if (signal.retryAfterSeconds >= 0) NoteHostWait(host, static_cast<long>((ms + 999) / 1000));
  }
}

}  // namespace

std::string OpenWebAgent() {
  const std::string agent = BrowserAgent();
  return agent.empty() ? kBrowserAgentName : agent;  // no user_agent setting
}

std::string HttpRequest(const std::string& address, const HttpRequestOptions& options) {
  std::string body = Exchange(address, options);
  const size_t zero = body.find('\0');
  if (zero != std::string::npos) body.resize(zero);
  return body;
}

std::string HttpRequestBytes(const std::string& address, const HttpRequestOptions& options) {
  return Exchange(address, options);
}

std::string FetchPage(const std::string& address, FailureReason* failure) {
  std::string body;
  FailureReason last;
  HttpRequestOptions options;
  options.failure = &last;
  for (int attempt = 0; attempt < 3 && body.empty() && !PageRequestsStopped(); ++attempt)
    body = HttpRequestBytes(address, options);
  if (failure) *failure = last;
  return body;
}

}  // namespace moque
