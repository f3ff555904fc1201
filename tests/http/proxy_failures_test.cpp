// A proxy that fails says so: a refused login, a proxy that is down, a proxy that cannot reach
// the host, an address that is no proxy. Stand-ins on loopback first, then the real proxies
// (tinyproxy with a login, microsocks for socks5) where they are installed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "http/http_client.h"
#include "support/aria2_daemon.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

extern char** environ;

namespace moque {
namespace {

using test::Answer;
using test::RawRequest;
using test::RawServer;

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class ProxyFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : kProxyVariables) unsetenv(name);
    SetProxy("");
  }
  // Why a page request and a picture transfer to the address failed, as the user reads it.
  std::pair<std::string, std::string> Reasons(const std::string& address) {
    FailureReason page;
    HttpRequestOptions options;
    options.openWeb = true;
    options.failure = &page;
    HttpRequest(address, options);
    TransferOutcome picture;
    DownloadFile(address, folder_.File("p.jpg"), 0, [](int32_t, int32_t, int32_t, int32_t) {}, std::nullopt, &picture);
    return {page.Text(), picture.reason.Text()};
  }
  test::TempFolder folder_;
};

TEST_F(ProxyFailureTest, EachFailureNamesTheProxyAndNeverItsPassword) {
  RawServer refusing([](const RawRequest&) {
    return Answer("login first", "Proxy-Authenticate: Basic realm=\"p\"\r\n", "407 Proxy Authentication Required");
  });
  RawServer downstream([](const RawRequest&) { return Answer("no route", "", "502 Bad Gateway"); });
  const std::string refusingAt = "127.0.0.1:" + std::to_string(refusing.Port());
  const std::string downstreamAt = "127.0.0.1:" + std::to_string(downstream.Port());
  const std::string closed = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  struct Case {
    const char* name;
    const char* variable;  // nullptr: the proxy setting
    std::string proxy;
    std::string address;
    std::string reason;
  } cases[] = {
      {"a wrong password", nullptr, "http://user:hunter2@" + refusingAt, "http://pics.example.emu/a.jpg",
       "proxy " + refusingAt + " refused the login (407)"},
      {"no password over CONNECT", "https_proxy", "http://" + refusingAt, "https://pics.example.emu/a.jpg",
       "proxy " + refusingAt + " refused the login (407)"},
      {"a proxy that is down", "http_proxy", "http://user:hunter2@" + closed, "http://pics.example.emu/a.jpg",
       "proxy " + closed + " cannot be reached (connection refused)"},
      {"a socks proxy that is down", nullptr, "socks5h://" + closed, "http://pics.example.emu/a.jpg",
       "proxy " + closed + " cannot be reached (connection refused)"},
      {"the host is down behind it", "https_proxy", "http://" + downstreamAt, "https://pics.example.emu/a.jpg",
       "proxy " + downstreamAt + " could not reach the host (HTTP status 502)"},
      {"no proxy at all", "http_proxy", "ftp://user:hunter2@" + closed, "http://pics.example.emu/a.jpg",
       "proxy ftp://" + closed + " is not a proxy this program can use (http, https, socks5 or socks5h)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    if (c.variable) setenv(c.variable, c.proxy.c_str(), 1);
    else ASSERT_TRUE(SetProxy(c.proxy));
    const auto [page, picture] = Reasons(c.address);
    EXPECT_EQ(page, c.reason);
    EXPECT_EQ(picture, c.reason);
    EXPECT_EQ(page.find("hunter2"), std::string::npos);
  }
  // The host's own 407 without a proxy stays the host's answer.
  RawServer host([](const RawRequest&) { return Answer("odd", "", "407 Proxy Authentication Required"); });
  Clear();
  EXPECT_EQ(Reasons("http://127.0.0.1:" + std::to_string(host.Port()) + "/a.jpg").second, "HTTP status 407");
}

// ---- real proxies ----

bool Installed(const std::string& program) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A proxy started for one test, on its own port with its own configuration; killed at the end.
class ProxyProcess {
 public:
  explicit ProxyProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~ProxyProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Waits (a few seconds at most) until the port takes connections.
  bool Listening(int port) const {
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(ProxyFailureTest, RealProxiesThatRefuseTheLoginSaySo) {
  RawServer site([](const RawRequest&) { return Answer("picture"); });
  const std::string address = "http://127.0.0.1:" + std::to_string(site.Port()) + "/a.jpg";
  int ran = 0;
  if (Installed("tinyproxy")) {
    ++ran;
    const int port = test::FreeLoopbackPort();
    const std::string config = folder_.File("tinyproxy.conf");
    std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                          << "BasicAuth user right\nAllow 127.0.0.1\nPidFile \"" << folder_.File("tinyproxy.pid")
                          << "\"\nLogLevel Critical\n";
    ProxyProcess tinyproxy({"tinyproxy", "-d", "-c", config});
    ASSERT_TRUE(tinyproxy.Listening(port));
    const std::string at = "127.0.0.1:" + std::to_string(port);
    // No password; a wrong one over CONNECT (tinyproxy answers that with 401).
    ASSERT_TRUE(SetProxy("http://" + at));
    EXPECT_EQ(Reasons(address).second, "proxy " + at + " refused the login (407)");
    ASSERT_TRUE(SetProxy("http://user:wrong@" + at));
    EXPECT_EQ(Reasons("https://127.0.0.1:" + std::to_string(site.Port()) + "/a.jpg").second,
              "proxy " + at + " refused the login (401)");
    ASSERT_TRUE(SetProxy("http://user:right@" + at));
    EXPECT_EQ(Reasons(address).second, "");
  }
  if (Installed("microsocks")) {
    ++ran;
    const int port = test::FreeLoopbackPort();
    ProxyProcess microsocks({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "user", "-P", "right"});
    ASSERT_TRUE(microsocks.Listening(port));
    const std::string at = "127.0.0.1:" + std::to_string(port);
    for (const char* scheme : {"socks5", "socks5h"}) {
      SCOPED_TRACE(scheme);
      ASSERT_TRUE(SetProxy(std::string(scheme) + "://user:wrong@" + at));
      EXPECT_EQ(Reasons(address).second, "proxy " + at + " refused the login");
      ASSERT_TRUE(SetProxy(std::string(scheme) + "://user:right@" + at));
      EXPECT_EQ(Reasons(address).second, "");
    }
  }
  if (ran == 0) GTEST_SKIP() << "neither tinyproxy nor microsocks is installed (apt-get install tinyproxy microsocks)";
}

}  // namespace
}  // namespace moque
