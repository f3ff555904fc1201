// Address parsing: plain textual cuts whose quirks the request layer relies on.
#include <string>

#include <gtest/gtest.h>

#include "http/http_client.h"

namespace moque {
namespace {

struct UrlCase {
  std::string address;
  std::string server;
  int port;
  std::string path;
  std::string host;
  std::string hostWithPort;
};

TEST(UrlParts, Table) {
  const UrlCase cases[] = {
      {"http://PicHost:8080/a/b.jpg?x=1", "pichost", 8080, "/a/b.jpg?x=1", "pichost", "pichost:8080"},
      // The server takes the scheme in any case; the host only a lower-case one.
      {"HTTP://HOSTX/x", "hostx", 80, "/x", "http", "http:"},
      {"http://hostx", "hostx", 80, "/", "hostx", "hostx"},
      {"http://hostx:8080", "hostx", 8080, "/", "hostx", "hostx:8080"},
      {"http://hostx?x=1", "hostx?x=1", 80, "/", "hostx?x=1", "hostx?x=1"},
      {"hostx/p", "hostx", 80, "/p", "hostx", "hostx"},
      {"hostx", "hostx", 80, "/", "hostx", "hostx"},
      // No secure scheme: "https" is the server and the empty text after ":" port 0.
      {"https://hostx/p", "https", 0, "//hostx/p", "https", "https:"},
      {"http://hostx:/p", "hostx", 0, "/p", "hostx", "hostx:"},
      {"http://hostx:8080abc/x", "hostx", 8080, "/x", "hostx", "hostx:8080abc"},
      {"http://Host/Path/HOST/", "host", 80, "/Path/HOST/", "host", "host"},
      {"http://a.b/c#frag", "a.b", 80, "/c#frag", "a.b", "a.b"},
      {"", "", 80, "/", "", ""},
      {"http://", "", 80, "//", "", ""},  // the empty server is found at 1
      // A lower-case scheme after a prefix is found by the host function only.
      {"see http://Img.Host:81/p.jpg", "see http", 0, "//Img.Host:81/p.jpg", "img.host", "img.host:81"},
      {"http://hostx:99999999999/", "hostx", 0, "/", "hostx", "hostx:99999999999"},
      {"http://相册.cn/图/1.jpg", "相册.cn", 80, "/图/1.jpg", "相册.cn", "相册.cn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(UrlServer(c.address), c.server);
    EXPECT_EQ(UrlPort(c.address), c.port);
    EXPECT_EQ(UrlPath(c.address), c.path);
    EXPECT_EQ(UrlHost(c.address), c.host);
    EXPECT_EQ(UrlHost(c.address, true), c.hostWithPort);
  }
}

}  // namespace
}  // namespace moque
