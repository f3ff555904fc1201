// The pace each host gets: its rate headers read, and the pace learned against limiters run
// on a clock of the test's own, so that no case waits for real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "http/host_pace.h"
#include "http/http_client.h"

namespace moque::test {
namespace {

constexpr int64_t kSecond = 1000000;

TEST(RateHeaders, BudgetsAndPoliciesAreRead) {
  const long long now = 1800000000;
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    long status;
    long long remaining;
    double reset;
    double policy;  // seconds between requests
    long retryAfter;
  } cases[] = {
      {"nothing told", {}, 200, -1, -1, 0, -1},
      {"refused, nothing told", {}, 429, -1, -1, 0, -1},
      {"Retry-After", {{"Retry-After", "3"}}, 503, -1, -1, 0, 3},
      {"Retry-After on a success is no wait", {{"Retry-After", "3"}}, 200, -1, -1, 0, -1},
      {"X-RateLimit in seconds", {{"X-RateLimit-Limit", "60"}, {"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "12"}},
       200, 0, 12, 0, -1},
      {"X-RateLimit as a Unix time", {{"X-RateLimit-Remaining", "4"}, {"X-RateLimit-Reset", "1800000030"}}, 200, 4, 30, 0, -1},
      {"X-RateLimit as a Unix time in ms", {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1800000007000"}}, 200,
       0, 7, 0, -1},
      {"a reset already past", {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}}, 429, 0, 0, 0, -1},
      {"earlier drafts' separate fields", {{"RateLimit-Remaining", "2"}, {"RateLimit-Reset", "5"}}, 200, 2, 5, 0, -1},
      {"draft dictionary", {{"RateLimit", "limit=10, remaining=0, reset=4"}, {"RateLimit-Policy", "10;w=1"}}, 200, 0, 4,
       0.1, -1},
      {"named items, the tightest kept", {{"RateLimit", "\"burst\";r=5;t=1, \"day\";r=0;t=600"},
                                          {"RateLimit-Policy", "\"burst\";q=4;w=1, \"day\";q=1000;w=86400"}},
       200, 0, 600, 0.25, -1},
      {"policies: the shortest window", {{"RateLimit-Policy", "1000;w=3600, 2;w=1"}}, 200, -1, -1, 0.5, -1},
      {"earliest draft's policy in the limit", {{"RateLimit-Limit", "10, 10;w=2"}}, 200, -1, -1, 0.2, -1},
      {"nonsense is nothing", {{"X-RateLimit-Remaining", "-3"}, {"X-RateLimit-Reset", "soon"}, {"RateLimit-Policy", "q;w=0"}},
       200, -1, -1, 0, -1},
  };
  for (const Case& c : cases) {
    const RateSignal signal = ReadRateSignal(c.status, [&](const char* name) {
      auto it = c.headers.find(name);
      return it == c.headers.end() ? std::string() : it->second;
    }, now);
    EXPECT_EQ(signal.refused, AsksToWait(c.status)) << c.name;
    EXPECT_EQ(signal.remaining, c.remaining) << c.name;
    EXPECT_DOUBLE_EQ(signal.resetSeconds, c.reset) << c.name;
    EXPECT_DOUBLE_EQ(signal.policyIntervalSeconds, c.policy) << c.name;
    EXPECT_EQ(signal.retryAfterSeconds, c.retryAfter) << c.name;
  }
}

TEST(RateHeaders, RequestRatesAreReadAndShownAsUsersWriteThem) {
  struct Case {
    const char* text;
    double rate;  // 0: refused
  } cases[] = {{"4", 4}, {"0.5", 0.5}, {" 12 ", 12}, {"1000", 1000}, {"1001", 0}, {"0", 0},
               {"", 0}, {"-2", 0}, {"4/s", 0}, {".5", 0}, {"1.", 0}};
  for (const Case& c : cases) {
    double rate = 0;
    EXPECT_EQ(ParseRequestRate(c.text, &rate), c.rate != 0) << c.text;
    if (c.rate != 0) {
      EXPECT_DOUBLE_EQ(rate, c.rate) << c.text;
    }
  }
  EXPECT_EQ(RequestRateText(3.84), "3.8");
  EXPECT_EQ(RequestRateText(4.0), "4");
  EXPECT_EQ(RequestRateText(12.6), "13");
  EXPECT_EQ(RequestRateText(0.5), "0.5");
  EXPECT_EQ(RequestRateText(0.016), "0.02");
}

// A host that accepts one request every 1/rate seconds (and a burst of `burst` beyond), as
// nginx's limit_req does, and refuses the rest at once; its clock is the test's.
class SpacingLimiter {
 public:
  SpacingLimiter(double rate, int burst) : spacingUs_(static_cast<int64_t>(kSecond / rate)), burst_(burst) {}
  bool Accepts(int64_t now) {
    // The excess of requests over the rate, drained at the rate: nginx's leaky bucket.
    const double drained = static_cast<double>(now - last_) / static_cast<double>(spacingUs_);
    const double excess = std::max(0.0, excess_ - drained + 1);
    if (last_ >= 0 && excess > burst_) return false;
    excess_ = last_ < 0 ? 0 : excess;
    last_ = now;
    return true;
  }

 private:
  int64_t spacingUs_;
  int burst_;
  double excess_ = 0;
  int64_t last_ = -1;
};

struct RunResult {
  int64_t elapsedUs = 0;
  int refused = 0;
};

// Tasks asking for `pictures` from one host through its pace, each request answered after
// `latencyUs`; the clock jumps from one event to the next.
RunResult AskAll(HostPaces& paces, const std::string& host, SpacingLimiter& limiter, int pictures, int tasks,
                 long retryAfter, int64_t start = 0, int64_t latencyUs = 2000) {
  std::vector<int64_t> ready(static_cast<size_t>(tasks), start);
  RunResult result;
  int saved = 0;
  while (saved < pictures) {
    const auto task = std::min_element(ready.begin(), ready.end());
    const int64_t now = *task;
    PaceTicket ticket;
    int64_t waitUs = 0;
    if (!paces.TryStart(host, now, &ticket, &waitUs)) {
      // A task woken late by a busy machine: a little after the time it was told.
      *task = now + waitUs + 300;
      continue;
    }
    RateSignal signal;
    signal.refused = !limiter.Accepts(now);
    if (signal.refused) {
      signal.retryAfterSeconds = retryAfter;
      ++result.refused;
    } else {
      ++saved;
    }
    *task = now + latencyUs;
    paces.Learn(host, *task, ticket, signal);
    result.elapsedUs = *task - start;
  }
  return result;
}

// 40 pictures from a host allowing 4 requests a second, 5 tasks: all within 1.6 times the
// 10 s its limit allows (8.75 s with a burst of 5), and only a few refusals on the way.
TEST(HostPace, ASpacingLimiterIsLearnedWithFewRefusals) {
  struct Case {
    const char* name;
    int burst;
    long retryAfter;
    int64_t allowedUs;
  } cases[] = {
      {"no burst", 0, -1, 10 * kSecond},
      {"no burst, Retry-After: 1", 0, 1, 10 * kSecond},
      {"burst of 5", 5, -1, 8750000},
  };
  for (const Case& c : cases) {
    HostPaces paces;
    SpacingLimiter limiter(4, c.burst);
    const RunResult run = AskAll(paces, "host", limiter, 40, 5, c.retryAfter);
    EXPECT_LE(run.elapsedUs, c.allowedUs * 16 / 10) << c.name;
    EXPECT_LE(run.refused, 10) << c.name;
    // Settled just under what the host accepts.
    EXPECT_GE(paces.IntervalUs("host"), 200000) << c.name;
    EXPECT_LE(paces.IntervalUs("host"), 320000) << c.name;
  }
}

TEST(HostPace, AHostThatStopsRefusingGetsItsSpeedBack) {
  HostPaces paces;
  SpacingLimiter limiter(4, 0);
  const RunResult limited = AskAll(paces, "host", limiter, 40, 5, -1);
  ASSERT_GT(paces.IntervalUs("host"), 0);
  // No limit any more: the refusals are forgotten after a minute, and the pace goes.
  SpacingLimiter none(1e6, 1000000);
  const RunResult free = AskAll(paces, "host", none, 400, 5, -1, limited.elapsedUs);
  EXPECT_EQ(free.refused, 0);
  EXPECT_EQ(paces.IntervalUs("host"), 0);
  // Nothing is left of the host: its next start takes no lock.
  PaceTicket ticket;
  int64_t waitUs = 0;
  EXPECT_TRUE(paces.TryStart("host", 1, &ticket, &waitUs));
  EXPECT_EQ(ticket.startUs, 0);
}

TEST(HostPace, ToldBudgetsAndPoliciesAreKeptBeforeAnyRefusal) {
  HostPaces paces;
  PaceTicket ticket;
  int64_t waitUs = 0;
  // A policy of 4 a second: a quarter of a second between starts from its first answer on.
  ASSERT_TRUE(paces.TryStart("policy", 0, &ticket, &waitUs));
  RateSignal policy;
  policy.policyIntervalSeconds = 0.25;
  paces.Learn("policy", 1000, ticket, policy);
  EXPECT_FALSE(paces.TryStart("policy", 2000, &ticket, &waitUs));
  EXPECT_EQ(waitUs, 249000);
  ASSERT_TRUE(paces.TryStart("policy", 251000, &ticket, &waitUs));
  EXPECT_FALSE(paces.TryStart("policy", 252000, &ticket, &waitUs));
  EXPECT_EQ(waitUs, 249000);
  // A budget of 2 left with its reset in 5 s, told while a third request was already out:
  // one more may start, then none until the reset.
  ASSERT_TRUE(paces.TryStart("budget", 0, &ticket, &waitUs));
  const PaceTicket first = ticket;
  RateSignal signal;
  signal.remaining = 5;
  signal.resetSeconds = 5;
  paces.Learn("budget", 100, first, signal);  // the host now counts what starts
  ASSERT_TRUE(paces.TryStart("budget", 200, &ticket, &waitUs));
  const PaceTicket second = ticket;
  ASSERT_TRUE(paces.TryStart("budget", 300, &ticket, &waitUs));
  signal.remaining = 2;
  paces.Learn("budget", 400, second, signal);
  EXPECT_TRUE(paces.TryStart("budget", 500, &ticket, &waitUs));
  EXPECT_FALSE(paces.TryStart("budget", 600, &ticket, &waitUs));
  EXPECT_EQ(waitUs, 5 * kSecond - 200);
  EXPECT_TRUE(paces.TryStart("budget", 400 + 5 * kSecond, &ticket, &waitUs));
  // Retry-After holds the host for what it asks, a second at least.
  RateSignal refusal;
  refusal.refused = true;
  refusal.retryAfterSeconds = 0;
  paces.Learn("held", 10, PaceTicket{}, refusal);
  EXPECT_FALSE(paces.TryStart("held", 20, &ticket, &waitUs));
  EXPECT_EQ(waitUs, kSecond - 10);
}

TEST(HostPace, TheUsersRateIsNeverExceeded) {
  HostPaces paces;
  paces.SetRequestsPerSecond(2);
  SpacingLimiter none(1e6, 1000000);
  const RunResult run = AskAll(paces, "known", none, 21, 5, -1);
  EXPECT_GE(run.elapsedUs, 10 * kSecond);
  EXPECT_EQ(paces.IntervalUs("known"), kSecond / 2);
  EXPECT_EQ(paces.IntervalUs("any other"), kSecond / 2);
  paces.SetRequestsPerSecond(0);
  EXPECT_EQ(paces.IntervalUs("any other"), 0);
}

TEST(HostPace, TheFoundPaceIsToldOncePerHost) {
  HostPaces paces;
  std::vector<std::string> told;
  paces.SetFoundNotice([&](const std::string& host, double perSecond) {
    told.push_back(host + " " + RequestRateText(perSecond));
  });
  SpacingLimiter a(4, 0), b(2, 0);
  AskAll(paces, "a", a, 40, 5, -1);
  AskAll(paces, "b", b, 30, 5, -1);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].substr(0, 2), "a ");
  EXPECT_EQ(told[1].substr(0, 2), "b ");
  // About what each accepts.
  EXPECT_NEAR(std::stod(told[0].substr(2)), 4, 0.8);
  EXPECT_NEAR(std::stod(told[1].substr(2)), 2, 0.5);
}

}  // namespace
}  // namespace moque::test
