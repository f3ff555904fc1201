// The pace of requests to each host: the least time between the starts of two requests to
// it, learned from its answers, so that a host that limits requests is asked about as often
// as it accepts and no more often, by all of the process's tasks together.
//
// A host that never refuses is never paced and costs nothing here. Its first refusal gives
// it a first guess of a pace. After a refusal (429, 503) made at the host's current pace, the
// pace slows: half as long again between starts, and
// at least a quarter more than the spacing the host just refused, but no slower than a spacing
// it was seen to accept. After every two requests in a row it accepts, the pace speeds up again
// by a fixed step, never below a tenth above the spacing it refused (that mark is forgotten a
// minute after the host's last refusal, so a host that stopped refusing gets its requests at
// full speed again). A run so settles just under the rate the host accepts and stays there.
//
// Hosts that tell their budget are believed before they refuse: a policy (RateLimit-Policy)
// paces at its quota over its window; with nothing remaining (X-RateLimit-Remaining,
// RateLimit) no request starts until the reset. Retry-After holds every request to the host
// for the time it asks, a second at least. The user's own rate per host (--rate-per-host)
// paces every host from the start and is never exceeded.
//
// Times are microseconds of the monotonic clock. Constants, told waits and the user's rate
// count in seconds of the host's time, HttpLimits::waitSecondMs long each (tests shorten it).
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace moque {

// What one answer says about its host's limits.
struct RateSignal {
  bool refused = false;             // 429 or 503
  long retryAfterSeconds = -1;      // what its Retry-After asks, -1 when none was readable
  long long remaining = -1;         // requests left in the host's budget, -1 when not told
  double resetSeconds = -1;         // until the budget is whole again, -1 when not told
  double policyIntervalSeconds = 0;  // the window over the quota of its shortest policy, 0: none
  bool Tells() const { return refused || remaining >= 0 || policyIntervalSeconds > 0; }
};
// The limits an answer tells. `header` gives a header line's value ("" when there is none):
// Retry-After (seconds or an HTTP date); RateLimit and RateLimit-Policy, as the IETF drafts
// write them ("limit=10, remaining=0, reset=5" and "10;w=1", or "\"default\";r=0;t=5" and
// "\"default\";q=10;w=1"), and the earlier drafts' RateLimit-Limit, -Remaining and -Reset;
// X-RateLimit-Limit, -Remaining and -Reset, the reset in seconds or as a Unix time (in seconds
// or milliseconds), as the big APIs send them. `unixNow` is the time a date is counted from.
RateSignal ReadRateSignal(long status, const std::function<std::string(const char* name)>& header,
                          long long unixNow);

// Requests a second as the log tells them: "12", "3.8", "0.5", "0.02".
std::string RequestRateText(double perSecond);

// One request's start: what its answer is learned against.
struct PaceTicket {
  int64_t startUs = 0;  // 0: started while its host was not paced
  uint64_t epoch = 0;   // the host's pace it started under
  uint64_t seq = 0;     // the host's starts so far, this one included
};

class HostPaces {
 public:
  // The process's, which page requests and picture transfers share.
  static HostPaces& Shared();

  // Starts a request to the host if one is due now: true, with its ticket. Else false, with the
  // microseconds until the next start may be due (another task may take it first).
  bool TryStart(const std::string& host, PaceTicket* ticket, int64_t* waitUs);
  bool TryStart(const std::string& host, int64_t nowUs, PaceTicket* ticket, int64_t* waitUs);
  // Learns from the answer to the request the ticket started.
  void Learn(const std::string& host, const PaceTicket& ticket, const RateSignal& signal);
  void Learn(const std::string& host, int64_t nowUs, const PaceTicket& ticket, const RateSignal& signal);

  // The least time between two starts to the host now, 0 when it is not paced.
  int64_t IntervalUs(const std::string& host);
  // Every host at most this many requests a second from the start; 0: no rate of the user's.
  void SetRequestsPerSecond(double rate);
  // The length of one second of the hosts' time, in microseconds (tests shorten it).
  void SetHostSecondUs(int64_t us);
  // Forgets every host's pace.
  void Forget();

  // Told once per host (until the notice is set again), outside every lock, when its pace is
  // found: the requests a second it accepts. A front end logs it.
  using FoundNotice = std::function<void(const std::string& host, double perSecond)>;
  void SetFoundNotice(FoundNotice notice);

  static int64_t NowUs();

 private:
  struct Pace {
    int64_t intervalUs = 0;     // the least time between starts; 0: not paced
    int64_t stepUs = 0;         // what a run of accepted requests takes off it
    int64_t tooFastUs = 0;      // the widest spacing the host refused (until forgotten)
    int64_t acceptedUs = 0;     // the narrowest spacing it accepted while paced, 0: none
    int64_t refusedAtUs = 0;    // the last refusal
    int64_t lastStartUs = INT64_MIN / 4;  // none yet
    int64_t lastAcceptedUs = 0;  // the start of the latest request it accepted
    int64_t heldUntilUs = 0;     // Retry-After
    int64_t policyUs = 0;        // the host's own policy
    int64_t resetAtUs = 0;       // when an exhausted budget is whole again
    long long budget = -1;       // requests that may start before the reset, -1: not told
    uint64_t epoch = 0;          // slow-downs so far: unpaced starts carry 0
    uint64_t seq = 0;
    int streak = 0;              // accepted in a row at the current pace
    int settled = 0;             // accepted in a row since the last slow-down
  };
  int64_t FloorUs(const Pace& pace) const;
  bool Idle(const Pace& pace, int64_t nowUs) const;

  std::mutex mutex_;
  std::map<std::string, Pace> paces_;
  // Hosts with a pace, a hold or a budget, and the user's rate: while both are none, a start
  // takes no lock and an answer that tells nothing is not looked at.
  std::atomic<bool> any_{false};
  int64_t userIntervalUs_ = 0;
  std::atomic<int64_t> hostSecondUs_{1000000};
  FoundNotice notice_;
  std::set<std::string> told_;  // hosts whose pace the notice told
};

}  // namespace moque
