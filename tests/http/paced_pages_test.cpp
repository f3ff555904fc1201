// Page requests keep their host's pace as pictures do: a host's told policy spaces them, and a
// stop ends a page request that waits for its host at once. One second of the host's time
// lasts 20 ms here.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "http/host_pace.h"
#include "http/http_client.h"
#include "support/raw_server.h"

namespace moque {
namespace {

using test::Answer;
using test::RawRequest;
using test::RawServer;

class PacedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpLimits limits;
    limits.waitSecondMs = 20;
    SetHttpLimits(limits);
    HostPaces::Shared().Forget();
  }
  void TearDown() override {
    StopPageRequests(false);
    SetHttpLimits(HttpLimits{});
    HostPaces::Shared().Forget();
  }
  RawServer server;
};

// The host takes one page every 10 ms and tells a policy of one in 20 ms: after its first
// answer page requests come no sooner than that (a busy machine may bunch two of them on
// their way, hence a refusal or two allowed; without the pace seven of eight are refused).
TEST_F(PacedPagesTest, AToldPolicySpacesThePageRequests) {
  std::mutex mutex;
  std::chrono::steady_clock::time_point last{};
  std::atomic<int> refused{0};
  server.SetHandler([&](const RawRequest&) {
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (last != std::chrono::steady_clock::time_point{} && now - last < std::chrono::milliseconds(10)) {
      ++refused;
      return Answer("", "RateLimit-Policy: 1;w=1\r\n", "429 Too Many Requests");
    }
    last = now;
    return Answer("<html>page</html>", "Content-Type: text/html\r\nRateLimit-Policy: 1;w=1\r\n");
  });
  for (int i = 0; i < 8; ++i) {
    FailureReason failure;
    EXPECT_EQ(FetchPage(server.Base() + "/p" + std::to_string(i), &failure), "<html>page</html>") << failure.Text();
  }
  EXPECT_LE(refused.load(), 2);
  EXPECT_EQ(server.RequestCount(), 8 + refused.load());
}

// A host that allows one page in ten minutes of its time: the second request waits, and a
// stop ends the wait at once without a request.
TEST_F(PacedPagesTest, AStopEndsAPageRequestThatWaitsForItsHost) {
  HttpLimits limits;
  limits.waitSecondMs = 1000;
  SetHttpLimits(limits);
  server.SetHandler([](const RawRequest&) {
    return Answer("<html>page</html>", "Content-Type: text/html\r\nRateLimit-Policy: 1;w=600\r\n");
  });
  ASSERT_EQ(HttpRequest(server.Base() + "/first"), "<html>page</html>");
  ASSERT_GT(HostPaces::Shared().IntervalUs(HostOfAddress(server.Base())), 0);
  // Most likely while the second request waits for the host; a stop before it began ends it
  // the same way.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopPageRequests(true);
  });
  FailureReason failure;
  HttpRequestOptions options;
  options.failure = &failure;
  EXPECT_EQ(HttpRequest(server.Base() + "/second", options), "");
  stopper.join();
  EXPECT_EQ(failure.kind, FailureReason::Kind::Stopped);
  EXPECT_EQ(server.RequestCount(), 1);
}

}  // namespace
}  // namespace moque
