// The process-wide network settings: routing to a local mirror, the proxy and the time limits.
#include <atomic>
#include <mutex>

#include "http/host_pace.h"
#include "http/http_client.h"

namespace moque {
namespace {

// Holds the process-wide network settings in function-local statics, each built on first use. One
// mutex guards the texts and the limits: setters write under it and getters return a copy made
// under it, so callers never hold a reference into shared state. The page stop flag is a separate
// atomic.
std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}
std::string& ConnectToValue() {
  static std::string value;
  return value;
}
std::string& ProxyValue() {
  static std::string value;
  return value;
}
std::string& AgentValue() {
  static std::string value;
  return value;
}
HttpLimits& LimitsValue() {
  static HttpLimits value;
  return value;
}

// Outside the mutex, so waits that poll it every 20 ms or sooner take no lock.
std::atomic<bool> pageRequestsStopped{false};

}  // namespace

void StopPageRequests(bool stop) { pageRequestsStopped.store(stop); }
bool PageRequestsStopped() { return pageRequestsStopped.load(); }

void SetConnectTo(const std::string& hostPort) {
  std::lock_guard<std::mutex> guard(SettingsLock());
  ConnectToValue() = hostPort;
}

std::string ConnectTo() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return ConnectToValue();
}

bool ValidProxyAddress(const std::string& address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string scheme = address.substr(0, schemeEnd);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h") return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return false;
  std::string authority = address.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find('/'));
  // Credentials go first, as their colon could pass for the port's: "user:pw@host:8080" becomes
  // "host:8080".
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  const size_t colon = authority.rfind(':');
  const bool bracketed = !authority.empty() && authority.front() == '[';
  // In "[::1]" the last colon lies inside the brackets, so there is no port; "[::1]:1080" goes on
  // to the port check.
  if (colon == std::string::npos || (bracketed && authority.find(']', colon) != std::string::npos))
    return !authority.empty() && authority != "[]";
  const std::string port = authority.substr(colon + 1);
  // At most five digits reach std::stoi, so it cannot throw.
  if (colon == 0 || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

// An empty address clears the proxy; a rejected one leaves the former value in place.
bool SetProxy(const std::string& address) {
  if (!address.empty() && !ValidProxyAddress(address)) return false;
  std::lock_guard<std::mutex> guard(SettingsLock());
  ProxyValue() = address;
  return true;
}

std::string Proxy() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return ProxyValue();
}

void SetBrowserAgent(const std::string& agent) {
  bool printable = true;
  for (unsigned char c : agent) printable = printable && c >= 0x20 && c < 0x7F;
  std::lock_guard<std::mutex> guard(SettingsLock());
  // A single byte outside 0x20..0x7E, such as a line break, replaces the whole text with an empty
  // one.
  AgentValue() = printable ? agent : std::string();
}

std::string BrowserAgent() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return AgentValue();
}

void SetHttpLimits(const HttpLimits& limits) {
  {
    std::lock_guard<std::mutex> guard(SettingsLock());
    LimitsValue() = limits;
  }
  // Runs after the settings lock is released, so the two locks never nest here; 1500 ms becomes
  // 1500000 us.
  HostPaces::Shared().SetHostSecondUs(static_cast<int64_t>(limits.waitSecondMs) * 1000);
}

HttpLimits GetHttpLimits() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return LimitsValue();
}

}  // namespace moque
