// Splitting "http://" host [":" port] [path] addresses by plain textual cuts. The quirks
// (scheme only at the start for the server, a lower-case "http://" anywhere for the host)
// are relied on by the callers.
#include <climits>
#include <cmath>

#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string HostPart(const std::string& address) {
  if (CompareText(TextLeft(address, 7), "http://", false) != 0) {
    const int a = FindText(address, "/", 1, true);
    return a <= 0 ? address : TextLeft(address, a - 1);
  }
  const int a = FindText(address, "/", 8, true);
  return a <= 0 ? ReplaceTextRange(address, 1, 7) : TextMid(address, 8, a - 8);
}

}  // namespace

std::string UrlServer(const std::string& address) {
  std::string host = HostPart(address);
  const int c = FindText(host, ":", 1, true);
  if (c > 0) host = TextLeft(host, c - 1);
  return ToLowerText(host);
}

int UrlPort(const std::string& address) {
  const std::string host = HostPart(address);
  const int c = FindText(host, ":", 1, true);
  const std::string port = c <= 0 ? "80" : TextRight(host, TextLength(host) - c);
  const double value = std::trunc(TextToNumber(port));
  // A port text no int can hold is no port either; keep the conversion defined.
  if (!(value >= INT_MIN && value <= INT_MAX)) return 0;
  return static_cast<int>(value);
}

std::string UrlPath(const std::string& address) {
  const std::string host = UrlServer(address);
  const int a = FindText(address, host, 1, true);
  const int b = FindText(address, "/", a, true);
  return b <= 0 ? "/" : TextRight(address, TextLength(address) - b + 1);
}

std::string UrlHost(const std::string& address, bool keepPort) {
  const int s = FindText(address, "http://", 1, false);
  const int start = s == -1 ? 1 : s + 7;
  const int d = FindText(address, "/", start, false);
  std::string host = TextMid(address, start, d == -1 ? TextLength(address) : d - start);
  if (!keepPort) {
    const int c = FindText(host, ":", 1, false);
    if (c != -1) host = TextLeft(host, c - 1);
  }
  return ToLowerText(host);
}

}  // namespace moque
