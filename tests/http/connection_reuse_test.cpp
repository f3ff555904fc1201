// Page requests and picture transfers keep their connections: one host is served over one
// connection per thread, the requests stay byte for byte what they were, and a connection
// the server closed is opened again without a failed call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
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

// "/<n>.jpg" answers with n bytes of 'p'; anything else is a page "page".
RawReply Pictures(const RawRequest& request) {
  const std::string line = request.RequestLine();
  const size_t slash = line.find('/');
  const size_t dot = line.find(".jpg");
  if (slash == std::string::npos || dot == std::string::npos) return Answer("page");
  return Answer(std::string(std::stoul(line.substr(slash + 1, dot - slash - 1)), 'p'));
}

class ConnectionReuseTest : public ::testing::Test {
 protected:
  void SetUp() override { server.SetHandler(Pictures); }
  void TearDown() override { SetHttpLimits(HttpLimits{}); }

  // True when the picture of `size` bytes arrived whole into a file of its own.
  bool Fetch(int size, const std::string& name) {
    TransferOutcome outcome;
    const int32_t announced =
        DownloadFile(server.Base() + "/" + std::to_string(size) + ".jpg", folder.File(name), 0, nullptr, std::nullopt,
                     &outcome);
    return announced == size && outcome.completed && test::ReadWholeFile(folder.File(name)) == std::string(size, 'p');
  }

  RawServer server;
  test::TempFolder folder;
};

TEST_F(ConnectionReuseTest, OneThreadUsesOneConnectionForPagesAndPictures) {
  server.SetKeepAlive(true);
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(Fetch(1000 + i, "p" + std::to_string(i) + ".jpg")) << i;
    EXPECT_EQ(HttpRequest(server.Base() + "/list?page=" + std::to_string(i)), "page");
  }
  EXPECT_EQ(FetchPage(server.Base() + "/album"), "page");
  EXPECT_EQ(server.RequestCount(), 25);
  EXPECT_EQ(server.ConnectionCount(), 1);
  // The kept connection is not handed to programs started later.
  int connections = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_INET) continue;
    ++connections;  // the server's listener and its end, the client's end
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  }
  EXPECT_GE(connections, 3);

  // Closing the idle connections lets the next request open a new one.
  CloseIdleConnections();
  EXPECT_EQ(HttpRequest(server.Base() + "/after"), "page");
  EXPECT_EQ(server.ConnectionCount(), 2);

  // A request on a kept connection is the one a fresh connection carries.
  ASSERT_TRUE(Fetch(5, "again.jpg"));
  const std::vector<RawRequest> requests = server.Requests();
  EXPECT_EQ(requests[requests.size() - 1].head, requests[0].head.substr(0, 4) + "/5.jpg" +
                                                    requests[0].head.substr(requests[0].head.find(" HTTP/1.1")));
}

TEST_F(ConnectionReuseTest, AServerClosingEveryConnectionStillServesEveryCall) {
  // The answers do not say the connection ends, so the client keeps each one and finds it
  // closed when it next wants it.
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(Fetch(2000 + i, "p" + std::to_string(i) + ".jpg")) << i;
    EXPECT_EQ(HttpRequest(server.Base() + "/page"), "page") << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 ? 0 : 20));  // closed before or during reuse
  }
  // Nothing was asked twice: a dead connection is noticed before or instead of an answer.
  EXPECT_EQ(server.RequestCount(), 40);
  EXPECT_EQ(server.ConnectionCount(), 40);
}

TEST_F(ConnectionReuseTest, ThreadsSideBySideOpenNoMoreConnectionsThanThreads) {
  server.SetKeepAlive(true);
  constexpr int kThreads = 5;
  constexpr int kEach = 20;
  std::atomic<int> whole{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (Fetch(3000 + i, "t" + std::to_string(t) + "-" + std::to_string(i) + ".jpg")) ++whole;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(whole.load(), kThreads * kEach);
  EXPECT_LE(server.ConnectionCount(), kThreads);
}

TEST_F(ConnectionReuseTest, AStallOnAKeptConnectionEndsByTheInactivityLimit) {
  server.SetKeepAlive(true);
  server.SetHandler([](const RawRequest& r) {
    if (r.RequestLine().find("/stall") == std::string::npos) return Pictures(r);
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\nhalf", true};
  });
  ASSERT_TRUE(Fetch(100, "warm.jpg"));
  EXPECT_EQ(HttpRequest(server.Base() + "/page"), "page");

  // Short limits only for the calls meant to stall.
  HttpLimits limits;
  limits.pageInactivityMs = 300;
  limits.transferInactivityMs = 300;
  SetHttpLimits(limits);
  TransferOutcome outcome;
  EXPECT_EQ(DownloadFile(server.Base() + "/stall.jpg", folder.File("stall.jpg"), 0, nullptr, std::nullopt, &outcome),
            9000);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.bytesWritten, 4);
  EXPECT_EQ(HttpRequest(server.Base() + "/stall"), "half");
  EXPECT_EQ(server.ConnectionCount(), 2);  // the stalled one is given up, never used again
  SetHttpLimits(HttpLimits{});
  EXPECT_TRUE(Fetch(7, "after.jpg"));
}

}  // namespace
}  // namespace moque
