#include "http/cookie_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "http/http_client.h"
#include "support/raw_server.h"
#include "support/temp_folder.h"

namespace moque {
namespace {

using test::RawServer;

// "b=2; a=1" -> {"a=1", "b=2"}: the order of cookies of equal path length is libcurl's own.
std::vector<std::string> CookieSet(const std::string& header) {
  std::vector<std::string> cookies;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find("; ", start);
    if (end == std::string::npos) end = header.size();
    cookies.push_back(header.substr(start, end - start));
    start = end + 2;
  }
  std::sort(cookies.begin(), cookies.end());
  return cookies;
}

const char kCookiesTxt[] =
    "# Netscape HTTP Cookie File\n"
    ".example.emu\tTRUE\t/\tFALSE\t0\tsite\tall\n"
    "pics.example.emu\tFALSE\t/albums\tFALSE\t0\talbum\t7\n"
    "#HttpOnly_pics.example.emu\tFALSE\t/\tFALSE\t4102444800\tlogin\tsecret-token\n"
    "pics.example.emu\tFALSE\t/\tTRUE\t0\tsecure\tonly-https\n"
    "pics.example.emu\tFALSE\t/\tFALSE\t1\told\texpired\n"
    "other.emu\tFALSE\t/\tFALSE\t0\tother\tx\n";

class CookieStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCookies();
    // Every host of the table is this server; requests keep their own addresses.
    SetConnectTo("127.0.0.1:" + std::to_string(server_.Port()));
  }
  void TearDown() override {
    SetConnectTo("");
    ClearCookies();
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = (folder_.Path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The Cookie line a page request and a picture transfer carry to that address.
  std::pair<std::string, std::string> SentCookies(const std::string& address) {
    HttpRequestOptions page;
    page.openWeb = true;
    HttpRequest(address, page);
    const std::string pictureFile = (folder_.Path() / "p").string();
    DownloadFile(address, pictureFile, 0, [](int32_t, int32_t, int32_t, int32_t) {});
    const std::vector<test::RawRequest> requests = server_.Requests();
    if (requests.size() < 2) return {"(no request)", "(no request)"};
    return {requests[requests.size() - 2].Header("Cookie"), requests.back().Header("Cookie")};
  }

  RawServer server_;
  test::TempFolder folder_;
};

TEST_F(CookieStoreTest, ACookiesFileGoesOnlyToItsOwnDomainsAndPaths) {
  std::string error;
  int added = -1;
  ASSERT_TRUE(LoadCookieFile(WriteFile("cookies.txt", kCookiesTxt), &error, &added)) << error;
  EXPECT_EQ(added, 5);  // the expired one is dropped

  struct Case {
    std::string address;
    std::vector<std::string> cookies;
  } cases[] = {
      {"http://pics.example.emu/albums/1.jpg", {"album=7", "login=secret-token", "site=all"}},
      {"http://pics.example.emu/albums", {"album=7", "login=secret-token", "site=all"}},
      {"http://pics.example.emu/albumsX/1.jpg", {"login=secret-token", "site=all"}},  // not below /albums
      {"http://PICS.Example.emu/", {"login=secret-token", "site=all"}},
      {"http://www.example.emu/albums/1.jpg", {"site=all"}},  // host-only cookies stay on their host
      {"http://example.emu/", {"site=all"}},
      {"http://sub.pics.example.emu/albums/", {"site=all"}},
      {"http://notexample.emu/", {}},
      {"http://other.emu:8080/a?b=c", {"other=x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto [page, picture] = SentCookies(c.address);
    EXPECT_EQ(CookieSet(page), c.cookies);
    EXPECT_EQ(CookieSet(picture), c.cookies);
    // What goes to the download manager follows the same rules as libcurl's own requests.
    EXPECT_EQ(CookieSet(CookieHeaderFor(c.address)), c.cookies);
  }
  // Over https the secure cookie goes too; never over plain http (above).
  EXPECT_EQ(CookieSet(CookieHeaderFor("https://pics.example.emu/")),
            (std::vector<std::string>{"login=secret-token", "secure=only-https", "site=all"}));
  // The longest path first.
  EXPECT_EQ(CookieHeaderFor("http://pics.example.emu/albums/1.jpg").rfind("album=7", 0), 0u);
}

TEST_F(CookieStoreTest, CookiesOfOtherSourcesAreCheckedAndClearedWithTheRest) {
  Cookie good;
  good.domain = "pics.example.emu";
  good.name = "a";
  good.value = "1";
  Cookie broken = good;
  broken.value = "1\r\nX-Injected: yes";  // no cookie line can carry it
  Cookie nameless = good;
  nameless.name = "";
  EXPECT_EQ(AddCookies({good, broken, nameless}), 1);
  EXPECT_EQ(SentCookies("http://pics.example.emu/x").first, "a=1");
  EXPECT_FALSE(server_.Requests().back().HasHeader("X-Injected"));
  ClearCookies();
  EXPECT_EQ(SentCookies("http://pics.example.emu/x").first, "");
  EXPECT_TRUE(StoredCookies().empty());
}

// A cookie larger than browsers send is left out and counted, and the requests keep their
// own header lines whole beside the cookies that fit.
TEST_F(CookieStoreTest, ACookieLargerThanBrowsersSendIsLeftOut) {
  Cookie small;
  small.domain = "pics.example.emu";
  small.name = "a";
  small.value = "1";
  Cookie huge = small;
  huge.name = "big";
  huge.value = std::string(8192, 'v');
  Cookie edge = small;
  edge.name = "e";
  edge.value = std::string(kMaxCookieBytes - 1, 'w');
  int tooLarge = -1;
  EXPECT_EQ(AddCookies({small, huge, edge}, &tooLarge), 2);
  EXPECT_EQ(tooLarge, 1);
  const auto [page, picture] = SentCookies("http://pics.example.emu/x");
  const std::vector<std::string> sent = {"a=1", "e=" + edge.value};
  EXPECT_TRUE(CookieSet(page) == sent);
  EXPECT_TRUE(CookieSet(picture) == sent);
  for (const test::RawRequest& request : server_.Requests()) {
    EXPECT_TRUE(request.HasHeader("Accept")) << request.head.substr(0, 200);
    EXPECT_EQ(request.head.find("big="), std::string::npos);
  }
}

TEST_F(CookieStoreTest, CookiesForAPublicSuffixAreDroppedAsBrowsersDo) {
  // From a cookies.txt and from a browser alike: a cookie for every site under a suffix is
  // refused; one host's own cookie stays, even for a host on the list.
  const char lines[] =
      ".co.uk\tTRUE\t/\tFALSE\t0\twide\tuk\n"
      ".com\tTRUE\t/\tFALSE\t0\twide\tcom\n"
      "com\tTRUE\t/\tFALSE\t0\twide\tbare\n"
      ".github.io\tTRUE\t/\tFALSE\t0\twide\tio\n"
      ".shop.co.uk\tTRUE\t/\tFALSE\t0\tsite\tshop\n"
      "github.io\tFALSE\t/\tFALSE\t0\thost\tio\n";
  std::string error;
  int added = -1;
  ASSERT_TRUE(LoadCookieFile(WriteFile("cookies.txt", lines), &error, &added)) << error;
  EXPECT_EQ(added, 2);
  Cookie wide;
  wide.domain = "CO.UK";
  wide.includeSubdomains = true;
  wide.name = "wide";
  wide.value = "browser";
  Cookie own = wide;
  own.domain = "www.shop.co.uk";
  own.includeSubdomains = false;
  own.name = "own";
  EXPECT_EQ(AddCookies({wide, own}), 1);
  struct Case {
    std::string address;
    std::vector<std::string> cookies;
  } cases[] = {
      {"http://www.shop.co.uk/", {"own=browser", "site=shop"}},
      {"http://other.co.uk/", {}},
      {"http://example.com/", {}},
      {"http://user.github.io/", {}},
      {"http://github.io/", {"host=io"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(CookieSet(SentCookies(c.address).first), c.cookies);
    EXPECT_EQ(CookieSet(CookieHeaderFor(c.address)), c.cookies);
  }
}

TEST_F(CookieStoreTest, AFileThatCannotBeReadIsNamedInTheError) {
  const std::string folder = folder_.Path().string();
  for (const std::string& path : {folder + "/missing.txt", folder}) {
    std::string error;
    EXPECT_FALSE(LoadCookieFile(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  // A file of no cookies loads, and gives none.
  std::string error;
  int added = -1;
  EXPECT_TRUE(LoadCookieFile(WriteFile("empty.txt", "not a cookie line\n"), &error, &added));
  EXPECT_EQ(added, 0);
}

}  // namespace
}  // namespace moque
