// The user's cookies and the proxy, through the program: what reaches the site and the proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli/cli_harness.h"
#include "support/raw_server.h"

namespace moque::test {
namespace {

namespace fs = std::filesystem;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char kPage[] = "<html><title>Beach</title><body><img src='one.jpg' alt='One'></body></html>";

// A page with one picture; any address ending in .jpg is a picture.
RawReply Site(const RawRequest& request) {
  const std::string line = request.RequestLine();
  if (Holds(line, ".jpg ")) return Answer("\xFF\xD8\xFF picture", "Content-Type: image/jpeg\r\n");
  return Answer(kPage, "Content-Type: text/html; charset=utf-8\r\n");
}

class CliNetwork : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  CliResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> environment = {}) {
    for (const auto& [name, value] : fixture_.Environment()) environment.emplace(name, value);
    CliProcess process(args, environment);
    return process.Wait();
  }
  std::string Folder(const std::string& name) const { return (fixture_.Folder() / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Folder(name), std::ios::binary) << text;
    return Folder(name);
  }

  CliFixture fixture_;
  RawServer site_{Site};
};

TEST_F(CliNetwork, CookiesFromAFileGoWithThePageAndThePictureOnlyWhereTheyBelong) {
  const std::string cookies = Write("cookies.txt",
                                    "127.0.0.1\tFALSE\t/gallery\tFALSE\t0\tlogin\ttoken\n"
                                    "127.0.0.1\tFALSE\t/other\tFALSE\t0\tother\tpath\n"
                                    ".example.emu\tTRUE\t/\tFALSE\t0\telse\twhere\n");
  const CliResult result = Run({"download", "--kind", "web", "--user", site_.Base() + "/gallery/", "--albums", "all",
                                "--dir", Folder("pictures"), "--cookies", cookies});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<RawRequest> requests = site_.Requests();
  ASSERT_GE(requests.size(), 2u);
  bool picture = false;
  for (const RawRequest& request : requests) {
    EXPECT_EQ(request.Header("Cookie"), "login=token") << request.RequestLine();
    picture = picture || Holds(request.RequestLine(), "one.jpg");
  }
  EXPECT_TRUE(picture);
  // Cookies are secrets: none is shown.
  EXPECT_FALSE(Holds(result.err + result.out, "token"));
}

TEST_F(CliNetwork, PagesAndPicturesGoThroughTheProxyOfTheOptionOrTheEnvironment) {
  RawServer other(Site);
  const std::string proxy = site_.Base();  // the site answers as the proxy would
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
  } cases[] = {
      {{"--proxy", proxy}, {}},
      {{}, {{"http_proxy", proxy}}},
      {{"--proxy", proxy}, {{"http_proxy", other.Base()}}},  // the option wins
  };
  int before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "http_proxy" : c.options.back());
    std::vector<std::string> args = {"download", "--kind", "web", "--user", "http://gallery.example.emu/beach/",
                                     "--albums", "all", "--dir", Folder("pictures")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = Run(args, c.environment);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<RawRequest> requests = site_.Requests();
    ASSERT_GE(requests.size(), static_cast<size_t>(before) + 2);
    EXPECT_EQ(requests[before].RequestLine(), "GET http://gallery.example.emu/beach/ HTTP/1.1");
    EXPECT_EQ(requests.back().RequestLine(), "GET http://gallery.example.emu/beach/one.jpg HTTP/1.1");
    before = static_cast<int>(requests.size());
  }
  EXPECT_EQ(other.RequestCount(), 0);
}

TEST_F(CliNetwork, ValuesThatCannotWorkAreUsageErrorsThatNameTheProblem) {
  const std::string user = site_.Base() + "/gallery/";
  struct Case {
    std::vector<std::string> options;
    std::string said;
  } cases[] = {
      {{"--proxy", "ftp://user:hunter2@proxy:21"}, "--proxy must be an http://, https://, socks5:// or socks5h://"},
      {{"--proxy", "127.0.0.1:3128"}, "--proxy must be"},
      {{"--cookies", Folder("missing.txt")}, "cannot read the cookie file " + Folder("missing.txt")},
      {{"--cookies", Folder("")}, "not a regular file"},
      {{"--cookies-from-browser", "opera"}, "unknown browser \"opera\""},
      {{"--cookies-from-browser", "firefox"}, "no Firefox profile"},
      {{"--cookies-from-browser", "chromium:Work"}, "no chromium cookie database"},
      {{"--send-cookies"}, "unknown option '--send-cookies' for 'albums'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = {"albums", "--kind", "web", "--user", user};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = Run(args, {{"HOME", Folder("home")}, {"XDG_CONFIG_HOME", Folder("home/.config")}});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(Holds(result.err, c.said)) << result.err;
    EXPECT_FALSE(Holds(result.err, "hunter2"));  // a proxy's password is never shown
  }
  EXPECT_EQ(site_.RequestCount(), 0);
}

TEST_F(CliNetwork, AProxyTheSettingsAskForIsNeverBypassed) {
  // The settings' proxy cannot be used: the run is refused as --proxy's would be, and nothing
  // goes out directly; --proxy in its place is taken.
  Write("config.ini", "[pelk]\r\nproxy=ftp://user:hunter2@proxy:21\r\n");
  const std::vector<std::string> args = {"albums", "--kind", "web", "--user", site_.Base() + "/gallery/"};
  const CliResult refused = Run(args);
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(Holds(refused.err, "the setting proxy must be an http://")) << refused.err;
  EXPECT_FALSE(Holds(refused.err, "hunter2"));
  EXPECT_EQ(site_.RequestCount(), 0);
  std::vector<std::string> replaced = args;
  replaced.insert(replaced.end(), {"--proxy", site_.Base()});
  EXPECT_NE(Run(replaced).status, 2);
  // An aria2 address with a user and password says what is wrong with it.
  const CliResult rpc = Run({"send", "--kind", "web", "--user", site_.Base() + "/gallery/", "--albums", "all", "--dir",
                             Folder("p"), "--rpc", "http://user:pass@127.0.0.1:6800/jsonrpc"});
  EXPECT_EQ(rpc.status, 2);
  EXPECT_TRUE(Holds(rpc.err, "must not carry a user name or password")) << rpc.err;
}

}  // namespace
}  // namespace moque::test
