// The page reader end to end: pages fetched from the emulator over HTTP through the
// program's request layer, followed through the walk.
#include <gtest/gtest.h>

#include "html/web_walk.h"
#include "http/http_client.h"
#include "service_emulator.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each test builds this fixture anew, so it has its own emulator and request counts. Addresses
// keep the emulator's host name and carry no port; SetConnectTo is what sends the connections to
// the local one.
class WebReading : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp before the port is read, and gtest then skips the test
    // body but still runs TearDown.
    ASSERT_TRUE(emulator.Start());
    SetConnectTo("127.0.0.1:" + std::to_string(emulator.Port()));
  }
  void TearDown() override { SetConnectTo(""); }

  // The content type comes from the answer's headers, as the page's charset may be there.
  static std::optional<FetchedPage> Fetch(const std::string& address) {
    // The request writes through a pointer to this local, so it has to outlive the call.
    std::string headers;
    HttpRequestOptions options;
    options.responseHeaders = &headers;
    FetchedPage page{HttpRequestBytes(address, options), "", ""};
    // An empty body counts as no page, whatever the reason for it.
    if (page.body.empty()) return std::nullopt;
    // Names are compared in lower case, but the value is cut from the line as received, past the
    // 13 characters of "content-type:". If the header repeats, the last one stands.
    for (const std::string& line : SplitText(headers, "\r\n"))
      if (ToLowerText(line).rfind("content-type:", 0) == 0) page.contentType = TrimSpaces(line.substr(13));
    return page;
  }

  // The path must begin with a slash, because the site has none at its end.
  WebWalk Walk(const std::string& path) { return WalkWebPages(site + path, Fetch, kMaxWalkPages); }

  // Reduced to pairs, whole lists compare at once, so an extra, missing or misplaced picture fails
  // the test.
  static Pairs Pictures(const WebPage& page) {
    Pairs out;
    for (const WebPicture& p : page.pictures) out.emplace_back(p.address, p.title);
    return out;
  }
  static Pairs Albums(const WebPage& page) {
    Pairs out;
    for (const WebAlbumLink& a : page.albums) out.emplace_back(a.address, a.name);
    return out;
  }

  emulator::ServiceEmulator emulator;
  const std::string site = std::string("http://") + emulator::kWebHost;
};

TEST_F(WebReading, StaticGalleryListsFullSizeFilesAndItsPagesAsAlbums) {
  const WebWalk walk = Walk("/gallery/");
  EXPECT_EQ(walk.end, WalkEnd::LastPage);
  EXPECT_EQ(walk.page.title, "Summer & Sea");
  const std::string g = site + "/gallery/";
  // The ending .JPEG counts in any case, and the query stays in the address. The last title is
  // just the file name.
  EXPECT_EQ(Pictures(walk.page), (Pairs{{g + "full/sunset.jpg", "Sunset at the pier"},
                                        {g + "full/waves.JPEG?size=large", "Waves"},
                                        {g + "full/gull.png", "gull.png"}}));
  EXPECT_EQ(Albums(walk.page), (Pairs{{g + "beach.html", "Beach day"},
                                      {site + "/lazy/", "Lazy gallery"},
                                      {g + "boats/", "boats"}}));
  // An album read as a page of its own.
  const WebWalk beach = Walk("/gallery/beach.html");
  EXPECT_EQ(Pictures(beach.page), (Pairs{{g + "full/beach-1.jpg", "Sand"}, {g + "full/beach-2.jpg", "beach-2.jpg"}}));
  // The picture addresses are what the emulator serves.
  EXPECT_TRUE(HttpRequestBytes(walk.page.pictures[0].address) == emulator.PictureBody("/gallery/full/sunset.jpg"));
}

TEST_F(WebReading, BlogPostLeavesOutIconsAndTrackingPixelsAndItsOgImage) {
  // An icon or pixel let through would add a pair here and break the match.
  EXPECT_EQ(Pictures(Walk("/blog/post.html").page),
            (Pairs{{site + "/blog/img/river.jpg", "The river"}, {site + "/blog/img/bridge.jpg", "Old bridge"}}));
  // A post with no picture but its og:image.
  EXPECT_EQ(Pictures(Walk("/blog/words.html").page), (Pairs{{site + "/blog/cover.jpg", "cover.jpg"}}));
}

TEST_F(WebReading, LazyGalleryTakesTheRealAddresses) {
  const std::string l = site + "/lazy/";
  EXPECT_EQ(Pictures(Walk("/lazy/").page), (Pairs{{l + "p1.jpg", "One"},
                                                  {l + "p2-large.jpg", "Two"},
                                                  {l + "p3.jpg", "Three"},
                                                  {l + "p4.jpg", "Four"},
                                                  {l + "p5@2x.jpg", "Five"}}));
}

TEST_F(WebReading, DirectoryListingGivesFoldersAndFiles) {
  const WebWalk walk = Walk("/files/");
  EXPECT_TRUE(walk.page.directoryListing);
  EXPECT_EQ(Albums(walk.page), (Pairs{{site + "/files/2025/", "2025"}}));
  // The address holds UTF-8, three escaped bytes for each of the two characters, while the title
  // is the decoded name.
  EXPECT_EQ(Pictures(walk.page),
            (Pairs{{site + "/files/%E5%9B%BE%E7%89%87.jpg", "图片.jpg"}, {site + "/files/b.PNG", "b.PNG"}}));
  EXPECT_EQ(Pictures(Walk("/files/2025/").page), (Pairs{{site + "/files/2025/c.gif", "c.gif"}}));
}

TEST_F(WebReading, GbkAndBig5PagesAsTheyDeclareThemselves) {
  // GBK by <meta>, its next page by header; addresses as percent-encoded UTF-8.
  const WebWalk gbk = Walk("/cn/gbk.html");
  // Two pages read means the picture list below joins both, each decoded by its own declaration.
  EXPECT_EQ(gbk.pagesRead, 2);
  EXPECT_EQ(gbk.page.title, "风景相册");
  EXPECT_EQ(Pictures(gbk.page),
            (Pairs{{site + "/cn/%E9%A3%8E%E6%99%AF/%E8%A5%BF%E6%B9%96.jpg", "西湖"},
                   {site + "/cn/%E6%96%AD%E6%A1%A5.png", "断桥.png"},
                   {site + "/cn/%E9%9B%B7%E5%B3%B0%E5%A1%94.jpg", "雷峰塔"}}));
  // The address is one a server answers (a wrong one would be a 404 page, not the picture).
  EXPECT_TRUE(HttpRequestBytes(gbk.page.pictures[0].address) ==
              emulator.PictureBody("/cn/%E9%A3%8E%E6%99%AF/%E8%A5%BF%E6%B9%96.jpg"));

  const WebWalk big5 = Walk("/tw/big5.html");
  // GBK has traditional characters too, so a Big5 title survives the conversion.
  EXPECT_EQ(big5.page.title, "風景相簿");
  EXPECT_EQ(Pictures(big5.page), (Pairs{{site + "/tw/%E8%87%BA%E5%8C%97.jpg", "臺北夜景"}}));
}

TEST_F(WebReading, PagedGalleryThatLoopsIsReadOnceThrough) {
  const WebWalk walk = Walk("/paged/1.html");
  EXPECT_EQ(walk.end, WalkEnd::Loop);
  EXPECT_EQ(walk.pagesRead, 3);
  // The emulator's count would show a page fetched twice even if the walk had dropped its
  // pictures; pagesRead alone is the walk's own word.
  EXPECT_EQ(emulator.CountRequests(emulator::kWebHost, "/paged/"), 3);
  std::vector<std::string> titles;
  for (const WebPicture& p : walk.page.pictures) titles.push_back(p.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Page 1 A", "Page 1 B", "Page 2 A", "Page 2 B", "Page 3 A", "Page 3 B"}));
}

}  // namespace
}  // namespace moque
