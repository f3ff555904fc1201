#include "http/host_pace.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace moque {
namespace {

// In seconds of the host's time. The first pace of a host that refuses with nothing learned
// yet: ten requests a second, slower from there at each refusal; but where a refusal makes the
// host wait (Retry-After, a spent budget), each one found costs that wait, and the first guess
// is about three a second, close to what small sites allow.
constexpr double kFirstIntervalS = 0.3;
constexpr double kFirstCheapIntervalS = 0.1;
constexpr double kLongestIntervalS = 60;   // a host that refuses everything: once a minute
constexpr double kRememberRefusalS = 60;   // how long a refused spacing bounds the speed-ups
constexpr int kRunToSpeedUp = 2;           // accepted in a row for one step faster
constexpr int kRunToTell = 8;              // accepted in a row before the pace counts as found

int64_t Seconds(double seconds, int64_t secondUs) { return static_cast<int64_t>(seconds * static_cast<double>(secondUs)); }

}  // namespace

std::string RequestRateText(double perSecond) {
  char text[32];
  if (perSecond >= 10) std::snprintf(text, sizeof text, "%.0f", perSecond);
  else if (perSecond >= 0.1) std::snprintf(text, sizeof text, "%.1f", perSecond);
  else std::snprintf(text, sizeof text, "%.2f", perSecond);
  std::string shown = text;
  if (shown.size() > 2 && shown.find('.') != std::string::npos) {
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
  }
  return shown;
}

HostPaces& HostPaces::Shared() {
  static HostPaces* paces = new HostPaces;  // workers may still ask at exit
  return *paces;
}

int64_t HostPaces::NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t HostPaces::FloorUs(const Pace& p) const {
  // A little above the spacing the host refused: a spacing it accepted may have been
  // accepted only because a window of its count had just begun.
  const int64_t floor = p.tooFastUs > 0 ? p.tooFastUs + p.tooFastUs / 10 : 0;
  return std::max({floor, p.policyUs, userIntervalUs_});
}

bool HostPaces::Idle(const Pace& p, int64_t now) const {
  return p.intervalUs == 0 && p.tooFastUs == 0 && p.policyUs == 0 && p.budget < 0 && p.heldUntilUs <= now &&
         userIntervalUs_ == 0;
}

bool HostPaces::TryStart(const std::string& host, PaceTicket* ticket, int64_t* waitUs) {
  if (!any_.load(std::memory_order_relaxed)) {
    *ticket = {};
    return true;
  }
  return TryStart(host, NowUs(), ticket, waitUs);
}

bool HostPaces::TryStart(const std::string& host, int64_t now, PaceTicket* ticket, int64_t* waitUs) {
  std::lock_guard lock(mutex_);
  auto it = paces_.find(host);
  if (it == paces_.end()) {
    if (userIntervalUs_ == 0) {
      *ticket = {};
      return true;
    }
    it = paces_.emplace(host, Pace{}).first;
    it->second.intervalUs = userIntervalUs_;
  }
  Pace& p = it->second;
  int64_t due = std::max(p.heldUntilUs, p.lastStartUs + p.intervalUs);
  if (p.budget == 0) {
    if (now < p.resetAtUs) due = std::max(due, p.resetAtUs);
    else p.budget = -1;  // whole again; the next answer tells what is left
  }
  if (now < due) {
    *waitUs = due - now;
    return false;
  }
  p.lastStartUs = now;
  if (p.budget > 0) --p.budget;
  *ticket = {now, p.epoch, ++p.seq};
  return true;
}

void HostPaces::Learn(const std::string& host, const PaceTicket& ticket, const RateSignal& signal) {
  if (!signal.Tells() && !any_.load(std::memory_order_relaxed)) return;
  Learn(host, NowUs(), ticket, signal);
}

void HostPaces::Learn(const std::string& host, int64_t now, const PaceTicket& ticket, const RateSignal& signal) {
  FoundNotice notice;
  double perSecond = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = paces_.find(host);
    if (it == paces_.end()) {
      if (!signal.Tells()) return;
      it = paces_.emplace(host, Pace{}).first;
      // Its starts were not counted while it was not paced: the latest was about now.
      it->second.lastStartUs = now;
      any_.store(true);
    }
    Pace& p = it->second;
    const int64_t second = hostSecondUs_.load();

    if (signal.policyIntervalSeconds > 0) {
      p.policyUs = Seconds(signal.policyIntervalSeconds, second);
      p.intervalUs = std::max(p.intervalUs, p.policyUs);
      if (told_.insert(host).second) {
        notice = notice_;
        perSecond = 1.0 / signal.policyIntervalSeconds;
      }
    }
    if (signal.remaining >= 0) {
      // What it says is left, less the requests started since this one: they count against it.
      const long long startedSince = ticket.seq > 0 && p.seq >= ticket.seq ? static_cast<long long>(p.seq - ticket.seq)
                                                                            : static_cast<long long>(p.seq);
      p.budget = signal.resetSeconds >= 0 ? std::max(0LL, signal.remaining - startedSince) : -1;
      if (signal.resetSeconds >= 0) p.resetAtUs = now + Seconds(signal.resetSeconds, second);
    }

    if (signal.refused) {
      // The least wait the host asked for, else the reset of the budget it said is spent.
      double asked = signal.retryAfterSeconds >= 0 ? static_cast<double>(signal.retryAfterSeconds) : -1;
      if (asked < 0 && signal.resetSeconds >= 0) asked = signal.resetSeconds;
      if (asked >= 0) p.heldUntilUs = std::max(p.heldUntilUs, now + Seconds(std::max(asked, 1.0), second));
      // Requests that started before the last slow-down were too close together already: one
      // slow-down for them all.
      if (ticket.epoch == p.epoch) {
        const int64_t spacing =
            ticket.startUs > 0 && p.lastAcceptedUs > 0 && ticket.startUs > p.lastAcceptedUs ? ticket.startUs - p.lastAcceptedUs : 0;
        p.tooFastUs = std::max(p.tooFastUs, spacing);
        if (p.acceptedUs <= p.tooFastUs) p.acceptedUs = 0;  // its limit has changed
        const double first = signal.retryAfterSeconds >= 0 || signal.resetSeconds >= 0 ? kFirstIntervalS : kFirstCheapIntervalS;
        int64_t next = std::max({Seconds(first, second), p.intervalUs * 3 / 2, p.tooFastUs + p.tooFastUs / 4});
        if (p.acceptedUs > 0) next = std::min(next, p.acceptedUs);
        p.intervalUs = std::max(std::min(next, Seconds(kLongestIntervalS, second)), FloorUs(p));
        p.stepUs = std::max((p.intervalUs - FloorUs(p)) / 4, p.intervalUs / 16);
        p.refusedAtUs = now;
        p.streak = 0;
        p.settled = 0;
        ++p.epoch;
      }
    } else {
      if (ticket.startUs > p.lastAcceptedUs) {
        const int64_t spacing = ticket.startUs - p.lastAcceptedUs;
        // Accepted at the pace (not after a hold, which says nothing of the spacing).
        if (p.lastAcceptedUs > 0 && p.intervalUs > 0 && spacing >= p.intervalUs - p.intervalUs / 10 &&
            spacing > p.tooFastUs && (p.acceptedUs == 0 || spacing < p.acceptedUs))
          p.acceptedUs = spacing;
        p.lastAcceptedUs = ticket.startUs;
      }
      if (p.tooFastUs > 0 && now - p.refusedAtUs > Seconds(kRememberRefusalS, second)) {
        // Long without a refusal: the host may accept more now.
        p.tooFastUs = 0;
        p.acceptedUs = 0;
        p.stepUs = std::max(p.stepUs, p.intervalUs / 4);
      }
      if (ticket.epoch == p.epoch && p.intervalUs > 0) {
        const int64_t floor = FloorUs(p);
        if (p.intervalUs > floor && ++p.streak >= kRunToSpeedUp) {
          p.intervalUs = p.intervalUs - p.stepUs > floor ? p.intervalUs - p.stepUs : floor;
          p.streak = 0;
        }
        if (p.tooFastUs > 0 && ++p.settled == kRunToTell && told_.insert(host).second) {
          notice = notice_;
          perSecond = static_cast<double>(second) / static_cast<double>(p.intervalUs);
        }
      }
    }
    if (Idle(p, now)) {
      paces_.erase(it);
      any_.store(!paces_.empty() || userIntervalUs_ > 0);
    }
  }
  if (notice) notice(host, perSecond);
}

int64_t HostPaces::IntervalUs(const std::string& host) {
  std::lock_guard lock(mutex_);
  auto it = paces_.find(host);
  return it == paces_.end() ? userIntervalUs_ : it->second.intervalUs;
}

void HostPaces::SetRequestsPerSecond(double rate) {
  std::lock_guard lock(mutex_);
  userIntervalUs_ = rate > 0 ? static_cast<int64_t>(static_cast<double>(hostSecondUs_.load()) / rate) : 0;
  for (auto& [host, p] : paces_) p.intervalUs = std::max(p.intervalUs, userIntervalUs_);
  any_.store(userIntervalUs_ > 0 || !paces_.empty());
}

void HostPaces::SetHostSecondUs(int64_t us) { hostSecondUs_.store(std::max<int64_t>(us, 1)); }

void HostPaces::Forget() {
  std::lock_guard lock(mutex_);
  paces_.clear();
  any_.store(userIntervalUs_ > 0);
}

void HostPaces::SetFoundNotice(FoundNotice notice) {
  std::lock_guard lock(mutex_);
  notice_ = std::move(notice);
  told_.clear();
}

}  // namespace moque
