// Manners towards hosts: waiting out a host that refuses, the pause between page requests
// and the one speed limit every transfer of the process shares.
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "http/curl_support.h"
#include "http/host_pace.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::mutex& PacingLock() {
  static std::mutex lock;
  return lock;
}
RequestPacing& PacingValue() {
  static RequestPacing value;
  return value;
}
// Read by every block of every body: a relaxed load when no limit is set.
std::atomic<long long> rateLimit{0};

struct Notices {
  std::mutex mutex;
  HostWaitNotice notice;
  std::set<std::string> told;
};
Notices& NoticeState() {
  static Notices* notices = new Notices;  // workers may still tell it at exit
  return *notices;
}

int64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

void SetRequestPacing(const RequestPacing& pacing) {
  std::lock_guard lock(PacingLock());
  PacingValue() = pacing;
  rateLimit.store(pacing.rateBytesPerSecond > 0 ? pacing.rateBytesPerSecond : 0);
  HostPaces::Shared().SetRequestsPerSecond(pacing.requestsPerHost);
}

RequestPacing GetRequestPacing() {
  std::lock_guard lock(PacingLock());
  return PacingValue();
}

bool ParseRate(const std::string& text, long long* bytesPerSecond) {
  const std::string t = TrimSpaces(text);
  size_t digits = t.find_first_not_of("0123456789.");
  if (digits == 0 || t.empty()) return false;
  const std::string number = t.substr(0, digits);
  if (std::count(number.begin(), number.end(), '.') > 1 || number.front() == '.' || number.back() == '.') return false;
  double factor = 1;
  if (digits != std::string::npos) {
    if (digits + 1 != t.size()) return false;
    switch (t[digits]) {
      case 'k': case 'K': factor = 1024.0; break;
      case 'm': case 'M': factor = 1024.0 * 1024.0; break;
      case 'g': case 'G': factor = 1024.0 * 1024.0 * 1024.0; break;
      default: return false;
    }
  }
  const double value = std::strtod(number.c_str(), nullptr) * factor;
  if (!(value >= 1.0) || value > 1e15) return false;
  *bytesPerSecond = static_cast<long long>(value);
  return true;
}

bool ParseRequestRate(const std::string& text, double* perSecond) {
  const std::string t = TrimSpaces(text);
  if (t.empty() || t.size() > 12 || t.find_first_not_of("0123456789.") != std::string::npos || t.front() == '.' ||
      t.back() == '.' || std::count(t.begin(), t.end(), '.') > 1)
    return false;
  const double value = std::strtod(t.c_str(), nullptr);
  if (!(value > 0) || value > 1000) return false;
  *perSecond = value;
  return true;
}

long RetryAfterSeconds(const std::string& value, long long now) {
  const std::string t = TrimSpaces(value);
  if (t.empty()) return -1;
  if (t.find_first_not_of("0123456789") == std::string::npos) {
    // A day at most is believed; a longer wait is capped anyway.
    return t.size() > 6 ? 86400L : std::min(std::stol(t), 86400L);
  }
  const time_t when = curl_getdate(t.c_str(), nullptr);
  if (when < 0) return -1;
  const long long seconds = static_cast<long long>(when) - now;
  return seconds <= 0 ? 0 : static_cast<long>(std::min<long long>(seconds, 86400));
}

long long RefusalWaits::Next(long askedSeconds, long long pacedMs) {
  if (waitedMs_ >= maxMs_) return -1;
  // A host that asks for no wait at all still gets a second: asking again at once would
  // only be refused again, and the cap could never be reached. Without its word the host's
  // pace spaces the requests, which all tasks keep together.
  long long ms = askedSeconds >= 0 ? std::max<long long>(static_cast<long long>(askedSeconds) * 1000, 1000)
                                   : std::max<long long>(pacedMs, 1);
  ms = std::min(ms, maxMs_ - waitedMs_);
  waitedMs_ += ms;
  return ms;
}

FailureReason RefusalWaits::GiveUp(long status) const {
  return {FailureReason::Kind::StillRefused, status, static_cast<int>(WaitedSeconds())};
}

std::string HostOfAddress(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = address.find_first_of("/?#", start);
  std::string host = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  return ToLowerText(host);
}

void SetHostWaitNotice(HostWaitNotice notice) {
  Notices& n = NoticeState();
  std::lock_guard lock(n.mutex);
  n.notice = std::move(notice);
  n.told.clear();
}

void NoteHostWait(const std::string& host, long seconds) {
  Notices& n = NoticeState();
  HostWaitNotice notice;
  {
    std::lock_guard lock(n.mutex);
    if (!n.notice || !n.told.insert(host).second) return;
    notice = n.notice;
  }
  notice(host, seconds);
}

}  // namespace moque

namespace moque::detail {

bool RateLimited() { return rateLimit.load(std::memory_order_relaxed) > 0; }

void PaceBytes(size_t bytes, bool heedPageStops) {
  const long long rate = rateLimit.load(std::memory_order_relaxed);
  if (rate <= 0 || bytes == 0) return;
  // Every block books the next stretch of the one shared line; its writer waits until its
  // stretch is over, so all transfers together move no faster than the rate.
  static std::mutex lock;
  static int64_t nextFreeUs = 0;
  int64_t due = 0;
  const int64_t now = MonotonicUs();
  {
    std::lock_guard guard(lock);
    if (nextFreeUs < now) nextFreeUs = now;
    nextFreeUs += static_cast<int64_t>(static_cast<double>(bytes) * 1e6 / static_cast<double>(rate));
    due = nextFreeUs;
  }
  if (due <= now) return;
  // A page's reading ends on a stop within a moment, however long its share of the line.
  if (heedPageStops) WaitUnlessStopped((due - now + 999) / 1000, [] { return PageRequestsStopped(); });
  else std::this_thread::sleep_for(std::chrono::microseconds(due - now));
}

bool WaitUnlessStopped(long long ms, const std::function<bool()>& stopped) {
  const int64_t end = MonotonicUs() + ms * 1000;
  for (;;) {
    if (stopped()) return false;
    const int64_t left = end - MonotonicUs();
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left, 20000)));
  }
}

void PauseBeforePageRequest(bool done) {
  static std::mutex lock;
  static int64_t lastEndUs = 0;
  if (done) {
    std::lock_guard guard(lock);
    lastEndUs = MonotonicUs();
    return;
  }
  const long pauseMs = GetRequestPacing().requestPauseMs;
  if (pauseMs <= 0) return;
  int64_t last = 0;
  {
    std::lock_guard guard(lock);
    last = lastEndUs;
  }
  const int64_t left = last + pauseMs * 1000 - MonotonicUs();
  if (last > 0 && left > 0) WaitUnlessStopped((left + 999) / 1000, [] { return PageRequestsStopped(); });
}

}  // namespace moque::detail
