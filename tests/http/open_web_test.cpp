// Requests for pages of the open web: the address as written, a browser's header lines, the
// address after redirects, and anything but a whole 2xx answer of bounded size as a failure.
#include <gtest/gtest.h>

#include "http/http_client.h"
#include "support/raw_server.h"

namespace moque {
namespace {

using test::Answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;

struct Result {
  std::string body;
  FailureReason failure;
  long status = 0;
  std::string finalAddress;
};

Result OpenWeb(const std::string& address, size_t maxBytes = 0) {
  Result result;
  HttpRequestOptions options;
  options.openWeb = true;
  options.maxBytes = maxBytes;
  options.failure = &result.failure;
  options.status = &result.status;
  options.finalAddress = &result.finalAddress;
  result.body = HttpRequestBytes(address, options);
  return result;
}

class OpenWebTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetHttpLimits(HttpLimits{});
    SetBrowserAgent("");
  }
  RawServer server_;
};

TEST_F(OpenWebTest, TheAddressGoesAsWrittenWithABrowsersLines) {
  const std::string port = std::to_string(server_.Port());
  struct Case {
    std::string address;
    std::string requestLine;
    std::string authorization;  // "" = none
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + port + "/a b/\xC3\xBC.html?q=1", "GET /a%20b/%C3%BC.html?q=1 HTTP/1.1", ""},
      {"HTTP://127.0.0.1:" + port + "/x", "GET /x HTTP/1.1", ""},
      // user:pw as Basic credentials, never as part of the host
      {"http://user:pw@127.0.0.1:" + port + "/private/", "GET /private/ HTTP/1.1", "Basic dXNlcjpwdw=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Result result = OpenWeb(c.address);
    EXPECT_EQ(result.body, "ok");
    EXPECT_FALSE(result.failure.Failed());
    const RawRequest request = server_.Requests().back();
    EXPECT_EQ(request.RequestLine(), c.requestLine);
    EXPECT_EQ(request.Header("Authorization"), c.authorization);
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + port);
    EXPECT_EQ(request.Header("User-Agent").rfind("Mozilla/5.0 (X11; Linux x86_64)", 0), 0u);
    EXPECT_EQ(request.Header("Accept").rfind("text/html,", 0), 0u);
    EXPECT_FALSE(request.HasHeader("Referer"));
  }
  // The user's agent, where one is set; the services keep theirs.
  SetBrowserAgent("MyBrowser/2.0");
  OpenWeb(server_.Base() + "/agent");
  EXPECT_EQ(server_.Requests().back().Header("User-Agent"), "MyBrowser/2.0");
  HttpRequestBytes(server_.Base() + "/service");
  EXPECT_EQ(server_.Requests().back().Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  // Only web addresses are asked for.
  for (const char* other : {"ftp://127.0.0.1/x", "127.0.0.1/x", "file:///etc/passwd"})
    EXPECT_EQ(OpenWeb(other).failure.kind, FailureReason::Kind::BadAddress) << other;
  EXPECT_EQ(server_.RequestCount(), 5);
}

TEST_F(OpenWebTest, TheFinalAddressIsWhereTheLastAnswerCameFrom) {
  server_.SetHandler([](const RawRequest& r) {
    if (r.RequestLine() == "GET /photos HTTP/1.1") return Answer("", "Location: /photos/\r\n", "301 Moved");
    return Answer("listing");
  });
  const Result moved = OpenWeb(server_.Base() + "/photos");
  EXPECT_EQ(moved.body, "listing");
  EXPECT_EQ(moved.finalAddress, server_.Base() + "/photos/");
  EXPECT_EQ(OpenWeb(server_.Base() + "/stay").finalAddress, server_.Base() + "/stay");
}

TEST_F(OpenWebTest, OnlyAWhole2xxAnswerWithinTheBoundIsAPage) {
  server_.SetHandler([](const RawRequest& r) {
    const std::string line = r.RequestLine();
    if (line.find("/404") != std::string::npos) return Answer("<h1>Error response</h1>", "", "404 Not Found");
    if (line.find("/304") != std::string::npos) return Answer("", "", "304 Not Modified");
    if (line.find("/204") != std::string::npos) return Answer("", "", "204 No Content");
    if (line.find("/short") != std::string::npos)
      return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>cut", false, false};
    if (line.find("/held") != std::string::npos)
      return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>x", true, false};
    return Answer(std::string(line.find("/big") != std::string::npos ? 1001 : 1000, 'p'));
  });
  HttpLimits limits;
  limits.pageInactivityMs = 300;
  SetHttpLimits(limits);
  using Kind = FailureReason::Kind;
  struct Case {
    const char* path;
    Kind kind;
    long status;
  };
  const Case cases[] = {
      {"/404", Kind::HttpStatus, 404}, {"/304", Kind::HttpStatus, 304}, {"/204", Kind::None, 204},
      {"/short", Kind::Incomplete, 200}, {"/held", Kind::Timeout, 200}, {"/big", Kind::TooLarge, 200},
      {"/fits", Kind::None, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result result = OpenWeb(server_.Base() + c.path, 1000);
    EXPECT_EQ(result.failure.kind, c.kind);
    EXPECT_EQ(result.status, c.status);
  }
  EXPECT_EQ(FailureReason{Kind::TooLarge}.Text(), "page larger than 32 MB");
  // The services' requests read a 3xx answer that is no redirect as before.
  FailureReason failure;
  HttpRequestOptions service;
  service.failure = &failure;
  HttpRequestBytes(server_.Base() + "/304", service);
  EXPECT_FALSE(failure.Failed());
}

}  // namespace
}  // namespace moque
