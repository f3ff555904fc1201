// Why a page request or a transfer failed, as the HTTP layer tells it, and page requests
// abandoned on a stop.
#include <gtest/gtest.h>

#include <thread>

#include "http/http_client.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

using test::Answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;
using Kind = FailureReason::Kind;

class FailureReasonTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetHttpLimits(HttpLimits{});
    StopPageRequests(false);
  }
  RawServer server;
  test::TempFolder folder;
};

TEST_F(FailureReasonTest, PageRequestsAndTransfersSayWhyTheyFailed) {
  // Only the cases meant to run out of time have short limits.
  HttpLimits silent;
  silent.pageInactivityMs = 300;
  silent.transferInactivityMs = 300;
  HttpLimits slow;
  slow.lowSpeedMs = 1000;
  RawServer closed;
  const std::string closedBase = closed.Base();
  closed.Stop();
  RawReply trickled{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"};
  trickled.trickle = std::string(100, 'x');  // 10 bytes a second
  struct Case {
    const char* name;
    std::string address;
    RawReply reply;
    HttpLimits limits;
    Kind kind;
    std::string text;
  } cases[] = {
      {"refused", closedBase + "/a", {}, {}, Kind::ConnectionRefused, "connection refused"},
      {"silent", server.Base() + "/a", RawReply{"", true}, silent, Kind::Timeout, "timeout"},
      {"trickled", server.Base() + "/a", trickled, slow, Kind::TooSlow, "too slow: under 1 KB/s for 1 s"},
      // (429 and 503 are waited out instead: see the host manners tests.)
      {"status", server.Base() + "/a", Answer("gone", "", "500 Internal Server Error"), {}, Kind::HttpStatus,
       "HTTP status 500"},
      {"answered", server.Base() + "/a", Answer("ok"), {}, Kind::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetHttpLimits(c.limits);
    server.SetHandler([&c](const RawRequest&) { return c.reply; });
    FailureReason failure{Kind::Network, 0, 0};
    HttpRequestOptions options;
    options.failure = &failure;
    HttpRequest(c.address, options);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.Text(), c.text);
    // The retried form tells the reason of its last try.
    FailureReason fetched{Kind::Network, 0, 0};
    FetchPage(c.address, &fetched);
    EXPECT_EQ(fetched.kind, c.kind);

    TransferOutcome outcome;
    DownloadFile(c.address, folder.File("p.jpg"), 0, nullptr, std::nullopt, &outcome);
    EXPECT_EQ(outcome.reason.kind, c.kind);
  }
  const HttpLimits standard;
  EXPECT_EQ(FailureReason::TooSlowFor(standard.lowSpeedBytesPerSecond, standard.lowSpeedMs).Text(),
            "too slow: under 1 KB/s for 60 s");
}

TEST_F(FailureReasonTest, AStopAbandonsAPageRequestInProgress) {
  // A limit far beyond the test's time: a request that ended by it would say "timeout".
  HttpLimits limits;
  limits.pageInactivityMs = 240000;
  SetHttpLimits(limits);
  server.SetHandler([](const RawRequest&) { return RawReply{"", true}; });  // never answers
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopPageRequests(true);
  });
  HttpRequestOptions options;
  FailureReason failure;
  options.failure = &failure;
  EXPECT_EQ(HttpRequest(server.Base() + "/list", options), "");
  stopper.join();
  EXPECT_EQ(failure.kind, Kind::Stopped);
  // Later requests fail at once without reaching the server; picture transfers go on.
  const int requests = server.RequestCount();
  EXPECT_EQ(FetchPage(server.Base() + "/list"), "");
  EXPECT_EQ(server.RequestCount(), requests);
  server.SetHandler([](const RawRequest&) { return Answer("picture"); });
  TransferOutcome outcome;
  EXPECT_EQ(DownloadFile(server.Base() + "/p.jpg", folder.File("p.jpg"), 0, nullptr, std::nullopt, &outcome), 7);
  EXPECT_TRUE(outcome.completed);
}

// A stop ends the wait the shared speed limit puts on a page's reading within a moment.
TEST_F(FailureReasonTest, AStopEndsTheRateLimitsWaitOnAPage) {
  server.SetHandler([](const RawRequest&) { return Answer(std::string(64 * 1024, 'x')); });
  RequestPacing pacing;
  pacing.rateBytesPerSecond = 1024;  // the page's share of the line is a minute
  SetRequestPacing(pacing);
  std::thread stopper([&] {
    for (int i = 0; i < 6000 && server.RequestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    StopPageRequests(true);
  });
  const auto start = std::chrono::steady_clock::now();
  HttpRequestOptions options;
  FailureReason failure;
  options.failure = &failure;
  HttpRequest(server.Base() + "/page", options);
  stopper.join();
  SetRequestPacing(RequestPacing{});
  EXPECT_EQ(failure.kind, Kind::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // not the minute
}

}  // namespace
}  // namespace moque
