// Page requests and picture transfers through a proxy: the environment's variables as curl
// reads them, the proxy setting over them, connect_to routing around any proxy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "http/http_client.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

using test::Answer;
using test::RawRequest;
using test::RawServer;

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEnvironment(); }
  void TearDown() override {
    ClearEnvironment();
    SetProxy("");
    SetConnectTo("");
  }
  static void ClearEnvironment() {
    for (const char* name : kProxyVariables) unsetenv(name);
  }
  static std::string Address(const RawServer& server) { return "http://127.0.0.1:" + std::to_string(server.Port()); }

  // One page request (open web), one service page request and one picture; what each got.
  std::vector<std::string> FetchAll(const std::string& host) {
    HttpRequestOptions openWeb;
    openWeb.openWeb = true;
    const std::string file = folder_.File("p.jpg");
    DownloadFile("http://" + host + "/p.jpg", file, 0, [](int32_t, int32_t, int32_t, int32_t) {});
    return {HttpRequest("http://" + host + "/page", openWeb), HttpRequest("http://" + host + "/list"),
            test::ReadWholeFile(file)};
  }

  RawServer proxy_{[](const RawRequest&) { return Answer("via proxy"); }};
  RawServer other_{[](const RawRequest&) { return Answer("via other"); }};
  RawServer direct_{[](const RawRequest&) { return Answer("direct"); }};
  test::TempFolder folder_;
};

TEST_F(ProxyTest, PagesAndPicturesTakeTheProxyTheEnvironmentOrTheSettingNames) {
  const std::string host = "pics.example.emu";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> environment;
    std::string setting;
    const char* answer;
  } cases[] = {
      {"http_proxy", {{"http_proxy", Address(proxy_)}}, "", "via proxy"},
      {"all_proxy", {{"all_proxy", Address(proxy_)}}, "", "via proxy"},
      {"the setting wins", {{"http_proxy", Address(other_)}}, Address(proxy_), "via proxy"},
      {"no_proxy", {{"http_proxy", Address(proxy_)}, {"no_proxy", "example.emu,127.0.0.1"}}, "", "direct"},
      {"no_proxy over the setting", {{"no_proxy", "127.0.0.1"}}, Address(proxy_), "direct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEnvironment();
    for (const auto& [name, value] : c.environment) setenv(name, value.c_str(), 1);
    ASSERT_TRUE(SetProxy(c.setting));
    // Without a proxy the host is this server: the name resolves nowhere.
    const std::vector<std::string> answers = FetchAll(std::string(c.answer) == "direct"
                                                          ? "127.0.0.1:" + std::to_string(direct_.Port())
                                                          : host);
    EXPECT_EQ(answers, std::vector<std::string>(3, c.answer));
  }
  // The proxy was asked in the absolute form, for each of the three.
  const std::vector<RawRequest> requests = proxy_.Requests();
  ASSERT_EQ(requests.size(), 3u * 3);
  EXPECT_EQ(requests[0].RequestLine(), "GET http://pics.example.emu/p.jpg HTTP/1.1");
  EXPECT_EQ(requests[1].RequestLine(), "GET http://pics.example.emu/page HTTP/1.1");
  EXPECT_EQ(requests[2].RequestLine(), "GET http://pics.example.emu/list HTTP/1.1");
  EXPECT_EQ(other_.RequestCount(), 0);
}

TEST_F(ProxyTest, HttpsGoesThroughTheHttpsProxyAsATunnel) {
  setenv("https_proxy", Address(proxy_).c_str(), 1);
  HttpRequestOptions openWeb;
  openWeb.openWeb = true;
  HttpRequest("https://secure.example.emu/page", openWeb);  // the stub proxy opens no tunnel
  ASSERT_GE(proxy_.RequestCount(), 1);
  EXPECT_EQ(proxy_.Requests()[0].RequestLine(), "CONNECT secure.example.emu:443 HTTP/1.1");
}

TEST_F(ProxyTest, RoutingToTheEmulatedHostsGoesAroundAnyProxy) {
  setenv("http_proxy", Address(other_).c_str(), 1);
  ASSERT_TRUE(SetProxy(Address(proxy_)));
  SetConnectTo("127.0.0.1:" + std::to_string(direct_.Port()));
  EXPECT_EQ(FetchAll("pics.example.emu"), std::vector<std::string>(3, "direct"));
  EXPECT_EQ(proxy_.RequestCount() + other_.RequestCount(), 0);
}

TEST_F(ProxyTest, OnlyProxyAddressesCurlCanUseAreTaken) {
  struct Case {
    std::string address;
    bool valid;
  } cases[] = {
      {"http://127.0.0.1:3128", true},       {"https://proxy.example:443", true},
      {"socks5://127.0.0.1:1080", true},     {"SOCKS5H://proxy.example:1080", true},
      {"http://user:pass@proxy:8080", true}, {"http://[::1]:8080", true},
      {"http://proxy.example", true},        {"ftp://proxy:21", false},
      {"socks4://proxy:1080", false},        {"127.0.0.1:3128", false},
      {"http://:8080", false},               {"http://proxy:0", false},
      {"http://proxy:70000", false},         {"http://proxy:80\r\nX: y", false},
      {"http://pro xy:80", false},           {"http://", false},
  };
  ASSERT_TRUE(SetProxy("http://kept:1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ValidProxyAddress(c.address), c.valid);
    if (!c.valid) {
      EXPECT_FALSE(SetProxy(c.address));
      EXPECT_EQ(Proxy(), "http://kept:1");  // an unusable address changes nothing
    }
  }
}

}  // namespace
}  // namespace moque
