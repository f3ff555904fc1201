// The process-wide network settings: routing to a local mirror and the time limits.
#include <atomic>
#include <mutex>

#include "http/http_client.h"

namespace moque {
namespace {

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}
std::string& ConnectToValue() {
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

void SetBrowserAgent(const std::string& agent) {
  bool printable = true;
  for (unsigned char c : agent) printable = printable && c >= 0x20 && c < 0x7F;
  std::lock_guard<std::mutex> guard(SettingsLock());
  AgentValue() = printable ? agent : std::string();
}

std::string BrowserAgent() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return AgentValue();
}

void SetHttpLimits(const HttpLimits& limits) {
  std::lock_guard<std::mutex> guard(SettingsLock());
  LimitsValue() = limits;
}

HttpLimits GetHttpLimits() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return LimitsValue();
}

}  // namespace moque
