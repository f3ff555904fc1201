/*
 * Runs DownloadFile against local servers with scripted answers and checks its result, the file on
 * disk, the progress calls and the TransferOutcome together. The result is the announced length, 0
 * when there is no usable one, or -1 when the transfer fails before a body, so it alone does not
 * tell whether the picture arrived whole. The fixture gives each test a server and a temporary
 * folder of its own, while routing and time limits are set through global calls and put back after
 * each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "http/http_client.h"
#include "support/raw_server.h"

namespace moque {
namespace {

using test::Answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;

// The fields stand in the order of the progress callback's arguments, since Download fills them by
// position.
struct ProgressCall {
  int32_t announced, total, elapsed, user;
};

// A missing file reads as an empty string, so tests that care about the difference ask FileExists
// as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class DownloadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/moque-download-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The route and the limits outlive the fixture, so they are reset here even for tests that end
    // early on a failed ASSERT.
    SetConnectTo("");
    SetHttpLimits(HttpLimits{});
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Downloads into <dir>/<name>, recording every progress call.
  int32_t Download(const std::string& address, const std::string& name,
                   const std::optional<std::string>& referer = std::nullopt, int32_t user = 7) {
    // Both records are emptied first, so a test that downloads in a loop sees only its latest
    // call.
    calls_.clear();
    outcome_ = TransferOutcome{};
    return DownloadFile(
        address, Path(name), user,
        [this](int32_t a, int32_t t, int32_t e, int32_t u) { calls_.push_back({a, t, e, u}); }, referer, &outcome_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  RawServer server_;
  std::string dir_;
  std::vector<ProgressCall> calls_;
  TransferOutcome outcome_;
};

TEST_F(DownloadFileTest, WritesBlocksAndReportsEach) {
  std::string picture;
  // The byte pattern repeats every 251 bytes, which does not divide the 10,240-byte block, so a
  // lost, doubled or swapped block changes the content.
  for (int i = 0; picture.size() < 50'000; ++i) picture += static_cast<char>(i * 7 % 251);
  server_.SetHandler([&](const RawRequest&) { return Answer(picture, "Content-Type: image/jpeg\r\n"); });
  {
    std::ofstream old(Path("a.jpg"), std::ios::binary);
    old << std::string(80'000, 'x');  // an older, longer file is replaced
  }

  EXPECT_EQ(Download(server_.Base() + "/a.jpg", "a.jpg"), 50'000);
  EXPECT_EQ(ReadFile(Path("a.jpg")), picture);
  EXPECT_EQ(outcome_.httpStatus, 200);
  EXPECT_TRUE(outcome_.completed);
  EXPECT_EQ(outcome_.bytesWritten, 50'000);

  // At most 10,240 bytes are reported at a time, so 50,000 bytes need at least five calls: four
  // full blocks carry only 40,960.
  ASSERT_GE(calls_.size(), 5u);
  int32_t previous = 0;
  for (const ProgressCall& call : calls_) {
    EXPECT_EQ(call.announced, 50'000);
    EXPECT_EQ(call.user, 7);
    EXPECT_GT(call.elapsed, 0);
    // Strictly greater: a call that brings no new bytes would fail here.
    EXPECT_GT(call.total, previous);
    EXPECT_LE(call.total - previous, 10'240);
    previous = call.total;
  }
  EXPECT_EQ(previous, 50'000);
}

TEST_F(DownloadFileTest, SendsExactHeaderBlockWithDerivedOrGivenReferer) {
  const std::string port = std::to_string(server_.Port());
  const std::string firstPart =
      "Accept: */*\r\n"
      "Accept-Language: zh-cn\r\n"
      "Accept-Encoding: gzip, deflate\r\n";
  const std::string oldAgent = "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)\r\n";
  // A picture asked for from its page goes with the agent the page was asked for with.
  const std::string pageAgent = "User-Agent: " + OpenWebAgent() + "\r\n";
  struct Case {
    std::string address;
    std::optional<std::string> referer;
    std::string requestLine;
    std::string refererLine;
  };
  // In the last case the Chinese characters go out as percent-escaped GBK bytes, two for each
  // character, and the space as %20.
  const Case cases[] = {
      // The derived Referer names the picture's host without its port.
      {server_.Base() + "/a/b.jpg?s=1", std::nullopt, "GET /a/b.jpg?s=1 HTTP/1.1", "Referer: http://127.0.0.1"},
      {server_.Base() + "/p.jpg", "http://pages.example.emu/album?id=3", "GET /p.jpg HTTP/1.1",
       "Referer: http://pages.example.emu/album?id=3"},
      // An empty given referer still replaces the derived one: a Referer line with no value.
      {server_.Base() + "/p.jpg", "", "GET /p.jpg HTTP/1.1", "Referer:"},
      // A scheme in capitals is not found by the host cut, which then takes "HTTP:".
      {"HTTP://127.0.0.1:" + port + "/c.jpg", std::nullopt, "GET /c.jpg HTTP/1.1", "Referer: http://http"},
      {server_.Base() + "/相册 1.jpg", std::nullopt, "GET /%CF%E0%B2%E1%201.jpg HTTP/1.1", "Referer: http://127.0.0.1"},
  };
  for (const Case& c : cases) {
    const int before = server_.RequestCount();
    EXPECT_EQ(Download(c.address, "h.jpg", c.referer), 2) << c.address;
    // This must stop the test on failure, because back() below would otherwise be the request of
    // an earlier case.
    ASSERT_EQ(server_.RequestCount(), before + 1);
    // The whole head is compared, so an added, missing or reordered line fails. The page agent
    // goes only with a referer that is given and not empty; a derived or empty one keeps the old
    // agent.
    EXPECT_EQ(server_.Requests().back().head,
              c.requestLine + "\r\nHost: 127.0.0.1:" + port + "\r\n" + firstPart +
                  (c.referer && !c.referer->empty() ? pageAgent : oldAgent) + c.refererLine + "\r\n\r\n");
  }
}

TEST_F(DownloadFileTest, FailuresBeforeTheBodyGiveMinusOne) {
  // Starting a server and stopping it yields an address whose port was just free, so a connection
  // to it is refused.
  RawServer closed;
  const std::string closedBase = closed.Base();
  closed.Stop();
  struct Case {
    std::string address;
    std::string name;
    std::optional<std::string> referer;
  };
  const Case cases[] = {
      {server_.Base() + "/a.jpg", "missing-folder/a.jpg", std::nullopt},  // file cannot be created
      {closedBase + "/a.jpg", "b.jpg", std::nullopt},                      // nobody listens
      {"ftp://127.0.0.1/a.jpg", "c.jpg", std::nullopt},                   // not a web address
      {server_.Base() + "/a.jpg\r\nX-Evil: 1", "d.jpg", std::nullopt},     // would add a header line
      {server_.Base() + "/a.jpg", "e.jpg", "http://x/\r\nX-Evil: 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Download(c.address, c.name, c.referer), -1) << c.address;
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(outcome_.completed);
    // The target file is opened only once the server has answered, so a refused address leaves no
    // empty file behind.
    EXPECT_FALSE(FileExists(Path(c.name))) << c.name;
  }
  EXPECT_EQ(server_.RequestCount(), 1);  // only the first case reached the server
}

TEST_F(DownloadFileTest, AnswerWithoutLengthGivesZero) {
  const std::string body(25'000, 'p');
  // With no length given, the closing of the connection marks the end of the body, and such a
  // transfer still counts as completed.
  server_.SetHandler([&](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body}; });
  EXPECT_EQ(Download(server_.Base() + "/n.jpg", "n.jpg"), 0);
  EXPECT_EQ(ReadFile(Path("n.jpg")), body);
  EXPECT_TRUE(outcome_.completed);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back().announced, 0);
  EXPECT_EQ(calls_.back().total, 25'000);
}

TEST_F(DownloadFileTest, LengthBeyondTheResultCountsAsNone) {
  // The length is above 2,147,483,647, the most an int32_t holds, so it is treated as not
  // announced. The transfer still ends incomplete, as only three bytes come.
  server_.SetHandler([](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc"}; });
  EXPECT_EQ(Download(server_.Base() + "/huge.jpg", "huge.jpg"), 0);
  EXPECT_EQ(ReadFile(Path("huge.jpg")), "abc");
  EXPECT_FALSE(outcome_.completed);
}

TEST_F(DownloadFileTest, ErrorAnswerIsWrittenAndReportedWithItsStatus) {
  server_.SetHandler([](const RawRequest&) { return Answer("<h1>Not Found</h1>", "", "404 Not Found"); });
  EXPECT_EQ(Download(server_.Base() + "/gone.jpg", "gone.jpg"), 18);
  EXPECT_EQ(ReadFile(Path("gone.jpg")), "<h1>Not Found</h1>");
  EXPECT_EQ(outcome_.httpStatus, 404);
  // Completed speaks of the body alone: all 18 bytes arrived. Whether they are the picture has to
  // be judged from httpStatus.
  EXPECT_TRUE(outcome_.completed);
}

// An existing file is truncated, whether it held more than the answer or nothing at all.
TEST_F(DownloadFileTest, AnExistingFileHoldsOnlyTheNewBody) {
  server_.SetHandler([](const RawRequest&) { return Answer("new"); });
  for (const std::string& old : {std::string(5000, 'o'), std::string()}) {
    {
      std::ofstream out(Path("old.jpg"), std::ios::binary);
      out << old;
    }
    EXPECT_EQ(Download(server_.Base() + "/p.jpg", "old.jpg"), 3);
    EXPECT_EQ(ReadFile(Path("old.jpg")), "new") << old.size();
  }
}

TEST_F(DownloadFileTest, EmptyAnswerStillCreatesTheFile) {
  server_.SetHandler([](const RawRequest&) { return Answer(""); });
  // Zero here is the true length, while elsewhere it means no length was given. With no bytes
  // there is no progress call either.
  EXPECT_EQ(Download(server_.Base() + "/e.jpg", "e.jpg"), 0);
  EXPECT_TRUE(FileExists(Path("e.jpg")));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(outcome_.completed);
}

TEST_F(DownloadFileTest, BrokenOrStalledBodyKeepsWhatArrived) {
  HttpLimits limits;
  limits.transferInactivityMs = 300;
  SetHttpLimits(limits);
  server_.SetHandler([](const RawRequest& r) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
    // The flag holds the connection open after the ten bytes, so "stall" ends by the 300 ms limit
    // and "broken" by the early close.
    return RawReply{head, r.RequestLine().find("/stall") != std::string::npos};
  });
  for (const std::string name : {"broken.jpg", "stall.jpg"}) {
    // The result is the 100 bytes announced, not the 10 that arrived; only the outcome shows the
    // shortfall.
    EXPECT_EQ(Download(server_.Base() + "/" + name, name), 100) << name;
    EXPECT_EQ(ReadFile(Path(name)), "0123456789");
    EXPECT_EQ(outcome_.httpStatus, 200);
    EXPECT_FALSE(outcome_.completed);
    EXPECT_EQ(outcome_.bytesWritten, 10);
  }
  // A server that accepts and never answers: the address is never opened.
  server_.SetHandler([](const RawRequest&) { return RawReply{"", true}; });
  EXPECT_EQ(Download(server_.Base() + "/silent.jpg", "silent.jpg"), -1);
  EXPECT_FALSE(FileExists(Path("silent.jpg")));
}

// The request takes gzip and deflate, so what comes so is decoded into the file. The length
// announced is that of the compressed body, no length to measure the file with.
TEST_F(DownloadFileTest, CompressedPictureIsDecoded) {
  // The lengths are given explicitly because the data holds zero bytes, at which a plain C string
  // would end.
  const std::string gzipped(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x00\x00\x19\x6a\xd2\xdf\x0a\x00"
      "\x00\x00",
      30);
  const std::string deflated("\x78\x9c\xcb\x48\xcd\xc9\xc9\x57\x48\x49\x4d\xcb\x49\x2c\x49\x05\x00\x23\x0c\x05\x0a", 21);
  struct Case {
    const char* encoding;
    std::string body;
    int32_t result;
    bool completed;
    std::string file;  // when completed
  } cases[] = {
      {"gzip", gzipped, 0, true, "hello gzip"},
      {"GZIP", gzipped, 0, true, "hello gzip"},
      {"deflate", deflated, 0, true, "hello deflate"},
      {"identity", "plain", 5, true, "plain"},
      {"gzip", gzipped.substr(0, 10) + "not gzip at all", 0, false, ""},
  };
  // The last case keeps the valid 10-byte gzip header and spoils what follows, so decoding fails
  // after the transfer has begun: the result is 0 and not -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    server_.SetHandler([&](const RawRequest&) {
      return Answer(c.body, std::string("Content-Encoding: ") + c.encoding + "\r\n");
    });
    EXPECT_EQ(Download(server_.Base() + "/z.jpg", "z.jpg"), c.result);
    EXPECT_EQ(outcome_.completed, c.completed);
    if (c.completed) {
      EXPECT_EQ(ReadFile(Path("z.jpg")), c.file);
      // Bytes are counted after decoding: 10 for "hello gzip", though 30 were sent.
      EXPECT_EQ(outcome_.bytesWritten, static_cast<int64_t>(c.file.size()));
    }
  }
}

// A login or error page that answers 200 in place of a picture is not written at all.
TEST_F(DownloadFileTest, AnAnswerDeclaredAsAPageIsNoPicture) {
  // These types must run before the loop below, which leaves a p.jpg behind and would spoil the
  // check that no file exists. The type is matched without regard to capitals or parameters.
  for (const std::string type : {"text/html", "Text/HTML; charset=utf-8", "text/html;charset=gbk"}) {
    server_.SetHandler([&](const RawRequest&) { return Answer("<html>log in</html>", "Content-Type: " + type + "\r\n"); });
    Download(server_.Base() + "/p.jpg", "p.jpg");
    EXPECT_FALSE(outcome_.completed) << type;
    EXPECT_EQ(outcome_.reason.kind, FailureReason::Kind::NotAPicture) << type;
    EXPECT_EQ(outcome_.reason.Text(), "not a picture: text/html");
    EXPECT_FALSE(FileExists(Path("p.jpg"))) << type;
    EXPECT_TRUE(calls_.empty());
  }
  // Other types are taken as they come, whatever the address says.
  for (const std::string type : {"text/plain", "application/octet-stream", "image/jpeg"}) {
    server_.SetHandler([&](const RawRequest&) { return Answer("bytes", "Content-Type: " + type + "\r\n"); });
    EXPECT_EQ(Download(server_.Base() + "/p.jpg", "p.jpg"), 5);
    EXPECT_TRUE(outcome_.completed) << type;
    EXPECT_EQ(ReadFile(Path("p.jpg")), "bytes");
  }
}

TEST_F(DownloadFileTest, RedirectIsFollowedToThePicture) {
  server_.SetHandler([](const RawRequest& r) {
    if (r.RequestLine() == "GET /old.jpg HTTP/1.1") return Answer("moved", "Location: /new.jpg\r\n", "302 Found");
    return Answer("picture");
  });
  // Seven is the length of "picture"; the five bytes of the redirect's own body reach neither the
  // result nor the file.
  EXPECT_EQ(Download(server_.Base() + "/old.jpg", "r.jpg"), 7);
  EXPECT_EQ(ReadFile(Path("r.jpg")), "picture");
  EXPECT_EQ(outcome_.httpStatus, 200);
}

TEST_F(DownloadFileTest, ProxyComesFromTheEnvironmentUnlessRouted) {
  RawServer proxy([](const RawRequest&) { return Answer("proxied"); });
  const std::string proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.Port());
  setenv("http_proxy", proxyAddress.c_str(), 1);
  // Either spelling could exempt the host from the proxy on a machine that sets it.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  EXPECT_EQ(Download("http://pics.example.emu/p.jpg", "p.jpg"), 7);
  ASSERT_EQ(proxy.RequestCount(), 1);
  // A proxy is sent the full address in the request line, where a server gets only the path.
  EXPECT_EQ(proxy.Requests()[0].RequestLine(), "GET http://pics.example.emu/p.jpg HTTP/1.1");

  // Routing to a mirror sends the request there, with its own Host and Referer.
  SetConnectTo("127.0.0.1:" + std::to_string(server_.Port()));
  // http_proxy is still set here, so this shows that the route wins over the proxy.
  EXPECT_EQ(Download("http://pics.example.emu/q.jpg", "q.jpg"), 2);
  // Unset before the ASSERT below, which could leave the test early and pass the proxy on to later
  // tests in this process.
  unsetenv("http_proxy");
  EXPECT_EQ(proxy.RequestCount(), 1);
  ASSERT_EQ(server_.RequestCount(), 1);
  EXPECT_EQ(server_.Requests()[0].Header("Host"), "pics.example.emu");
  EXPECT_EQ(server_.Requests()[0].Header("Referer"), "http://pics.example.emu");
}

}  // namespace
}  // namespace moque
