// Page requests and picture transfers against servers that misbehave: every call ends,
// keeps only what arrived and says so through its result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "http/http_client.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

using test::Answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class HttpFaultsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetHttpLimits(HttpLimits{}); }

  int32_t Download(const std::string& path, const std::string& name) {
    outcome = TransferOutcome{};
    return DownloadFile(server.Base() + path, folder.File(name), 0, nullptr, std::nullopt, &outcome);
  }

  RawServer server;
  test::TempFolder folder;
  TransferOutcome outcome;
};

TEST_F(HttpFaultsTest, AResetMidBodyKeepsAtMostWhatArrived) {
  const std::string part(6000, 'r');
  server.SetHandler([&](const RawRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + part, false, true};
  });
  // A page keeps the part before the break (the reset may take the last of it with it).
  const std::string page = HttpRequestBytes(server.Base() + "/page");
  EXPECT_LE(page.size(), part.size());
  EXPECT_EQ(page, part.substr(0, page.size()));

  EXPECT_EQ(Download("/p.jpg", "p.jpg"), 50000);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.httpStatus, 200);
  EXPECT_LE(outcome.bytesWritten, static_cast<int64_t>(part.size()));
}

TEST_F(HttpFaultsTest, ARedirectLoopEndsAfterTenRedirects) {
  server.SetHandler([](const RawRequest&) { return Answer("moved", "Location: /loop\r\nConnection: close\r\n", "302 Found"); });
  EXPECT_EQ(HttpRequest(server.Base() + "/loop"), "");
  EXPECT_EQ(server.RequestCount(), 11);

  EXPECT_EQ(FetchPage(server.Base() + "/loop"), "");  // three tries, each ending the same way
  EXPECT_EQ(server.RequestCount(), 11 + 3 * 11);

  // A picture behind the loop is never opened: no file is made.
  EXPECT_EQ(Download("/loop", "loop.jpg"), -1);
  EXPECT_FALSE(outcome.completed);
  EXPECT_FALSE(FileExists(folder.File("loop.jpg")));
}

// The status is not examined for pages: the body of an error answer is the page.
TEST_F(HttpFaultsTest, ServerErrorPagesAndBodiesWithoutLengthArriveWhole) {
  server.SetHandler([](const RawRequest& r) {
    if (r.RequestLine().find("/error") != std::string::npos) return Answer("<h1>busy</h1>", "", "500 Internal Server Error");
    return RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(70000, 'n')};
  });
  EXPECT_EQ(HttpRequest(server.Base() + "/error"), "<h1>busy</h1>");
  EXPECT_EQ(HttpRequest(server.Base() + "/nolength"), std::string(70000, 'n'));

  EXPECT_EQ(Download("/error.jpg", "error.jpg"), 13);
  EXPECT_EQ(outcome.httpStatus, 500);
}

// A body shorter than its Content-Length: the page keeps the part, the transfer says it is
// not complete.
TEST_F(HttpFaultsTest, ABodyShorterThanItsLengthIsNotComplete) {
  server.SetHandler([](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\nshort"}; });
  EXPECT_EQ(HttpRequest(server.Base() + "/short"), "short");
  EXPECT_EQ(Download("/short.jpg", "short.jpg"), 9000);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.bytesWritten, 5);
}

// A server that accepts and answers nothing at all ends the page request at the shortened
// inactivity limit, as it ends a transfer.
TEST_F(HttpFaultsTest, ASilentServerEndsBothKindsOfCall) {
  HttpLimits limits;
  limits.pageInactivityMs = 300;
  limits.transferInactivityMs = 300;
  SetHttpLimits(limits);
  server.SetHandler([](const RawRequest&) { return RawReply{"", true}; });
  EXPECT_EQ(HttpRequest(server.Base() + "/silent"), "");
  EXPECT_EQ(Download("/silent.jpg", "silent.jpg"), -1);
  EXPECT_FALSE(FileExists(folder.File("silent.jpg")));
  EXPECT_EQ(server.RequestCount(), 2);
}

}  // namespace
}  // namespace moque
