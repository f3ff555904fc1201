/*
 * Sends page requests to a server running inside the test process and compares what that server
 * received, and what the caller got back, with exact expected text. Each test gets its own server
 * through the fixture; a test either keeps the server's ready answer "ok" or installs a handler,
 * calls the client, then reads the recorded requests. Request counts matter as much as bodies,
 * since they show retries, followed redirects and refused addresses. Connection routing and time
 * limits are set for the whole process, so they are put back after each test.
 */
#include "http/http_client.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "support/raw_server.h"

namespace moque {
namespace {

using test::Answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;

// Held without a line end, so the same text serves both for a whole header block, where the test
// appends it, and for lists of split lines.
const std::string kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
const std::string kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Uses the monotonic clock, so that a change of the system's date during a test cannot distort the
// measured span.
double NowSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Restores the process-wide settings every test may change.
class HttpClientTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has left the test early. A route left in place would send the next
  // test's requests to the port of a server that is already gone.
  void TearDown() override {
    SetConnectTo("");
    SetHttpLimits(HttpLimits{});
  }
  // Built anew for each test, so its count starts at zero. Until a handler is set it answers "ok".
  RawServer server_;
};

TEST_F(HttpClientTest, SendsExactRequestLineAndHeaderBlock) {
  const std::string address = server_.Base() + "/a/b.html?x=1&y=2";
  EXPECT_EQ(HttpRequest(address), "ok");
  ASSERT_EQ(server_.RequestCount(), 1);
  const std::string port = std::to_string(server_.Port());
  // Comparing the whole block fixes the order of the lines, their CRLF ends and the closing blank
  // line, and shows that no further line, such as Accept-Encoding, is sent.
  EXPECT_EQ(server_.Requests()[0].head,
            "GET /a/b.html?x=1&y=2 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + port + "\r\n" +
            kAccept + "\r\n"
            "Referer: " + address + "\r\n"
            "Accept-Language: zh-cn\r\n" +
            kAgent + "\r\n"
            "\r\n");
}

TEST_F(HttpClientTest, RequestTargetFollowsAddressParsing) {
  const std::string base = server_.Base();
  struct Case {
    std::string address;
    std::string requestLine;
  };
  // A missing path becomes "/", the scheme is accepted in capitals, and dot segments are sent
  // unresolved. In the encoded case 相册 gives CF E0 B2 E1 and the space %20, while "?", "=" and "&"
  // stay as separators and "%41" is neither decoded nor turned into "%2541".
  const Case cases[] = {
      {base, "GET / HTTP/1.1"},
      {base + "/", "GET / HTTP/1.1"},
      {"HTTP://127.0.0.1:" + std::to_string(server_.Port()) + "/Up/X", "GET /Up/X HTTP/1.1"},
      // GBK album names and spaces travel percent-encoded byte by byte; "%" stays as it is.
      {base + "/相册 a?q=中&r=%41", "GET /%CF%E0%B2%E1%20a?q=%D6%D0&r=%41 HTTP/1.1"},
      {base + "/a/../b/./c", "GET /a/../b/./c HTTP/1.1"},
  };
  for (const Case& c : cases) {
    server_.SetHandler([](const RawRequest&) { return Answer("ok"); });
    // The server is shared by all cases of the loop, so each case is checked by the growth of the
    // count, not by its total.
    const int before = server_.RequestCount();
    EXPECT_EQ(HttpRequest(c.address), "ok") << c.address;
    ASSERT_EQ(server_.RequestCount(), before + 1) << c.address;
    const RawRequest seen = server_.Requests().back();
    EXPECT_EQ(seen.RequestLine(), c.requestLine);
    // The Referer carries the address exactly as it was given.
    EXPECT_EQ(seen.Header("Referer"), c.address);
  }
}

TEST_F(HttpClientTest, AddressWithoutPortGoesToPort80) {
  // Port 80 is not ours to listen on: route it back to the test server and look at Host.
  SetConnectTo("127.0.0.1:" + std::to_string(server_.Port()));
  // The Host line carries no port, as is usual for port 80, and its name is in small letters,
  // while the Referer keeps the capitals the caller wrote.
  EXPECT_EQ(HttpRequest("http://Pages.Example.EMU/p?q"), "ok");
  ASSERT_EQ(server_.RequestCount(), 1);
  const RawRequest seen = server_.Requests()[0];
  EXPECT_EQ(seen.RequestLine(), "GET /p?q HTTP/1.1");
  EXPECT_EQ(seen.Header("Host"), "pages.example.emu");
  EXPECT_EQ(seen.Header("Referer"), "http://Pages.Example.EMU/p?q");
}

TEST_F(HttpClientTest, MethodIsNormalised) {
  struct Case {
    std::string method;
    std::string body;
    std::string requestLine;
    std::vector<std::string> trailingLines;  // after the User-Agent line
    std::string bodySeen;
  };
  // "post" is recognised in either letter case and sent as written; the other methods here become
  // GET and their body is dropped. An empty POST still announces a length of 0 but no content
  // type.
  const Case cases[] = {
      {"post", "a=1&b=2", "post / HTTP/1.1",
       {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 7"}, "a=1&b=2"},
      {"POST", "", "POST / HTTP/1.1", {"Content-Length: 0"}, ""},
      // A large body goes at once: no "Expect: 100-continue" line.
      {"POST", std::string(2'000'000, 'x'), "POST / HTTP/1.1",
       {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 2000000"}, std::string(2'000'000, 'x')},
      {"put", "ignored", "GET / HTTP/1.1", {}, ""},
      {"", "ignored", "GET / HTTP/1.1", {}, ""},
  };
  for (const Case& c : cases) {
    HttpRequestOptions options;
    options.method = c.method;
    options.body = c.body;
    const int before = server_.RequestCount();
    EXPECT_EQ(HttpRequest(server_.Base() + "/", options), "ok") << c.method;
    ASSERT_EQ(server_.RequestCount(), before + 1);
    const RawRequest seen = server_.Requests().back();
    EXPECT_EQ(seen.RequestLine(), c.requestLine);
    const std::vector<std::string> lines = seen.HeaderLines();
    // The five fixed lines are Host, Accept, Referer, Accept-Language and User-Agent, so the agent
    // is at index 4 and added lines begin at 5; a form with a body has 5 + 2 = 7. The check must
    // stop the test, because the next lines index into the list.
    ASSERT_EQ(lines.size(), 5 + c.trailingLines.size()) << seen.head;
    EXPECT_EQ(lines[4], kAgent);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), c.trailingLines);
    EXPECT_EQ(seen.body, c.bodySeen);
  }
}

TEST_F(HttpClientTest, CallerLinesSuppressDefaultsInAnyLetterCase) {
  HttpRequestOptions options;
  options.headerLines = "referer: http://elsewhere/\r\nX-Test: 1\r\naccept-language: en\r\n";
  EXPECT_EQ(HttpRequest(server_.Base() + "/p", options), "ok");
  ASSERT_EQ(server_.RequestCount(), 1);
  // The caller's lines stand right after Host in their given order, and the defaults that remain
  // follow. Names are compared whole: "accept-language" removes the default Accept-Language line
  // but leaves Accept.
  const std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server_.Port()),
                                             "referer: http://elsewhere/", "X-Test: 1", "accept-language: en",
                                             kAccept, kAgent};
  EXPECT_EQ(server_.Requests()[0].HeaderLines(), expected);
}

TEST_F(HttpClientTest, ZeroByteEndsTextFormOnly) {
  // The length is given because a string built from the bare literal would end at the zero byte
  // and hold only "ab".
  const std::string body("ab\0cd", 5);
  server_.SetHandler([&](const RawRequest&) { return Answer(body); });
  EXPECT_EQ(HttpRequest(server_.Base() + "/z"), "ab");
  EXPECT_EQ(HttpRequestBytes(server_.Base() + "/z"), body);
}

TEST_F(HttpClientTest, LargeBodyArrivesWholeAndInOrder) {
  std::string body;
  // Rising numbers make a lost, repeated or swapped block visible, which a body of one repeated
  // character would not.
  for (int i = 0; body.size() < 3'000'000; ++i) body += std::to_string(i) + ",";
  server_.SetHandler([&](const RawRequest&) { return Answer(body); });
  EXPECT_EQ(HttpRequestBytes(server_.Base() + "/big"), body);
}

TEST_F(HttpClientTest, FetchPageRetriesOnlyEmptyAnswers) {
  EXPECT_EQ(FetchPage(server_.Base() + "/full"), "ok");
  EXPECT_EQ(server_.RequestCount(), 1);

  server_.SetHandler([](const RawRequest&) { return Answer(""); });
  EXPECT_EQ(FetchPage(server_.Base() + "/empty"), "");
  // One request from the first call plus three empty tries make 4.
  EXPECT_EQ(server_.RequestCount(), 4);

  // An answer on the second try ends the retries there.
  RawServer second([&](const RawRequest&) { return Answer(second.RequestCount() == 2 ? "late" : ""); });
  // The request being answered is already in the count, so the handler sees 1 on the first try and
  // 2 on the second, where it answers "late".
  EXPECT_EQ(FetchPage(second.Base() + "/"), "late");
  EXPECT_EQ(second.RequestCount(), 2);
}

TEST_F(HttpClientTest, CompressedBodyIsDeliveredAsSent) {
  // The explicit length of 30 keeps the zero bytes; without it the string would end after the
  // third byte.
  const std::string gzipped(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x00\x00\x19\x6a\xd2\xdf\x0a\x00"
      "\x00\x00",
      30);
  server_.SetHandler([&](const RawRequest&) { return Answer(gzipped, "Content-Encoding: gzip\r\n"); });
  EXPECT_EQ(HttpRequestBytes(server_.Base() + "/gz"), gzipped);
}

TEST_F(HttpClientTest, RedirectIsFollowed) {
  server_.SetHandler([](const RawRequest& r) {
    if (r.RequestLine().find(" /old ") != std::string::npos) return Answer("", "Location: /new\r\n", "302 Found");
    // Skips "GET " and takes the four characters of "/new", so the body tells which path was
    // finally asked for.
    return Answer("at " + r.RequestLine().substr(4, 4));
  });
  EXPECT_EQ(HttpRequest(server_.Base() + "/old"), "at /new");
  ASSERT_EQ(server_.RequestCount(), 2);
  EXPECT_EQ(server_.Requests()[1].RequestLine(), "GET /new HTTP/1.1");

  // A form sent to /old follows as a GET that announces no body it would never send.
  HttpRequestOptions form;
  form.method = "POST";
  form.body = "a=1";
  // This call adds two requests to the earlier two: the POST is at index 2 and the GET that
  // follows it at index 3.
  EXPECT_EQ(HttpRequest(server_.Base() + "/old", form), "at /new");
  ASSERT_EQ(server_.RequestCount(), 4);
  EXPECT_EQ(server_.Requests()[2].body, "a=1");
  EXPECT_EQ(server_.Requests()[3].RequestLine(), "GET /new HTTP/1.1");
  EXPECT_FALSE(server_.Requests()[3].HasHeader("Content-Length"));
}

TEST_F(HttpClientTest, CookieGoesWithTheNextRequestToThatHost) {
  // The store lives as long as the process: a host of its own keeps the cookie out of other tests.
  SetConnectTo("127.0.0.1:" + std::to_string(server_.Port()));
  server_.SetHandler([](const RawRequest& r) {
    if (r.RequestLine() == "GET /login HTTP/1.1") return Answer("in", "Set-Cookie: sid=c00k1e; Path=/\r\n");
    return Answer("ok");
  });
  // A first call, so that the cookie arrives on a handle that was given back and taken again.
  EXPECT_EQ(HttpRequest("http://cookie.example.emu/start"), "ok");
  EXPECT_EQ(HttpRequest("http://cookie.example.emu/login"), "in");
  // The cookie comes with the answer to this request, so the request itself cannot carry it yet.
  EXPECT_FALSE(server_.Requests().back().HasHeader("Cookie"));
  EXPECT_EQ(HttpRequest("http://cookie.example.emu/next"), "ok");
  EXPECT_EQ(server_.Requests().back().Header("Cookie"), "sid=c00k1e");
  // This goes to the same address and port as the calls before; only the host name differs, so the
  // name decides who gets the cookie.
  EXPECT_EQ(HttpRequest("http://other.example.emu/next"), "ok");
  EXPECT_FALSE(server_.Requests().back().HasHeader("Cookie"));
}

TEST_F(HttpClientTest, ResponseHeadersOfTheLastAnswer) {
  server_.SetHandler([](const RawRequest& r) {
    if (r.RequestLine() == "GET /old HTTP/1.1") return Answer("", "Location: /new\r\n", "302 Found");
    return Answer("new", "X-Final: yes\r\n");
  });
  std::string headers;
  HttpRequestOptions options;
  options.responseHeaders = &headers;
  EXPECT_EQ(HttpRequest(server_.Base() + "/old", options), "new");
  // The block of the 302 answer is not in the text: only the last answer's status line, header
  // lines and closing blank line are kept.
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nX-Final: yes\r\n\r\n");
}

TEST_F(HttpClientTest, AddressOrLinesWithControlBytesAreNeverSent) {
  const std::string base = server_.Base();
  // The literal is split after \x7f because "b" is a hex digit and would be read as part of the
  // escape. The last address needs its length of 4 to keep the zero byte.
  const std::string unsafe[] = {base + "/a\r\nX-Evil: 1", base + "/a\nb", base + "/a\rb", base + "/a\tb",
                                base + "/a\x7f" "b", base + std::string("/a\0b", 4)};
  for (const std::string& address : unsafe) {
    EXPECT_EQ(HttpRequest(address), "");
    EXPECT_EQ(FetchPage(address), "");
  }
  HttpRequestOptions options;
  // A bare line feed between two lines is enough to refuse the whole request; lines parted by CRLF
  // are accepted.
  options.headerLines = "X-A: 1\nX-B: 2\r\n";
  EXPECT_EQ(HttpRequest(base + "/", options), "");
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(HttpClientTest, UnreachableOrUnusableAddressGivesEmptyResult) {
  // Starting and then stopping a server yields a port on which nothing listens any more.
  RawServer closed;
  const std::string closedBase = closed.Base();
  closed.Stop();
  EXPECT_EQ(HttpRequest(closedBase + "/"), "");
  EXPECT_EQ(FetchPage(closedBase + "/"), "");

  // The real port is used so that a misread address would reach the server and show in its count.
  // 70000 lies above the highest port, 65535, and in the third address the query follows the host
  // with no slash between.
  const std::string port = std::to_string(server_.Port());
  // "user@" would be taken as user information by a full address parser: it is no host name.
  for (const std::string& address : {"http://user@127.0.0.1:" + port + "/", std::string("http://127.0.0.1:70000/"),
                                     "http://127.0.0.1?x=1:" + port + "/"}) {
    EXPECT_EQ(HttpRequest(address), "") << address;
  }
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(HttpClientTest, CallsOnManyThreadsRunSideBySide) {
  // Echoing the request line exposes an answer handed to the wrong thread, and the cookie in each
  // answer makes the threads write to the shared store while others use it.
  server_.SetHandler([](const RawRequest& r) { return Answer(r.RequestLine(), "Set-Cookie: n=1\r\n"); });
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value, since the loop changes it while earlier threads are
    // still running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        if (HttpRequest(server_.Base() + path) == "GET " + path + " HTTP/1.1") ++right;
      }
    });
  }
  // The threads use the counter and the server by reference, so they must end before the total, 8
  // times 5, is read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(right, 40);
}

TEST_F(HttpClientTest, StalledServerEndsTheCall) {
  HttpLimits limits;
  limits.pageInactivityMs = 300;
  SetHttpLimits(limits);
  server_.SetHandler([](const RawRequest& r) {
    if (r.RequestLine() == "GET /silent HTTP/1.1") return RawReply{"", true};
    // 100 bytes are announced and 4 sent on a connection left open, so the inactivity limit has to
    // end the call; the 4 bytes are still returned.
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", true};
  });
  const double start = NowSeconds();
  EXPECT_EQ(HttpRequest(server_.Base() + "/partial"), "part");
  EXPECT_EQ(HttpRequest(server_.Base() + "/silent"), "");
  // The server never closes: with the default limit the two calls could not end before
  // twice its 18 seconds, however fast the machine.
  EXPECT_LT(NowSeconds() - start, 2 * HttpLimits{}.pageInactivityMs / 1000.0);
}

TEST_F(HttpClientTest, ProxyOfTheCallOrOfTheEnvironment) {
  RawServer proxy([](const RawRequest&) { return Answer("via proxy"); });
  const std::string proxyHostPort = "127.0.0.1:" + std::to_string(proxy.Port());
  // Page requests follow the environment as picture transfers do.
  setenv("http_proxy", proxyHostPort.c_str(), 1);
  EXPECT_EQ(HttpRequest("http://pages.example.emu/env"), "via proxy");
  // Cleared before the first ASSERT, which could otherwise leave the test with the proxy still set
  // for the whole process.
  unsetenv("http_proxy");
  ASSERT_EQ(proxy.RequestCount(), 1);
  EXPECT_EQ(proxy.Requests()[0].RequestLine(), "GET http://pages.example.emu/env HTTP/1.1");
  // With the variable gone the same process connects directly, so the environment is not
  // remembered from the earlier call.
  EXPECT_EQ(HttpRequest(server_.Base() + "/direct"), "ok");
  EXPECT_EQ(proxy.RequestCount(), 1);

  HttpRequestOptions options;
  options.proxy = proxyHostPort;
  EXPECT_EQ(HttpRequest("http://pages.example.emu/p", options), "via proxy");
  ASSERT_EQ(proxy.RequestCount(), 2);
  EXPECT_EQ(proxy.Requests()[1].RequestLine(), "GET http://pages.example.emu/p HTTP/1.1");
}

TEST_F(HttpClientTest, ConnectToRoutesEveryConnectionIncludingRedirects) {
  SetConnectTo("127.0.0.1:" + std::to_string(server_.Port()));
  EXPECT_EQ(ConnectTo(), "127.0.0.1:" + std::to_string(server_.Port()));
  server_.SetHandler([](const RawRequest& r) {
    if (r.Header("Host") == "a.example.emu:8080") return Answer("", "Location: http://b.example.emu/x\r\n", "302 Found");
    return Answer("at " + r.Header("Host"));
  });
  // The first connection is meant for port 8080 and the redirected one for port 80 of another
  // host; both names and both ports lead to the test server.
  EXPECT_EQ(HttpRequest("http://a.example.emu:8080/start"), "at b.example.emu");
  ASSERT_EQ(server_.RequestCount(), 2);
  EXPECT_EQ(server_.Requests()[0].Header("Referer"), "http://a.example.emu:8080/start");
  EXPECT_EQ(server_.Requests()[1].RequestLine(), "GET /x HTTP/1.1");
}

}  // namespace
}  // namespace moque
