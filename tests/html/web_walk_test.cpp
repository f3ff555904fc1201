// The walk over next-page links with a fake fetch: where it stops and what it merges.
#include <gtest/gtest.h>

#include <map>

#include "html/web_walk.h"
#include "sources/page_walk.h"

namespace moque {
namespace {

// Pages by address; every fetch is noted.
struct FakeSite {
  std::map<std::string, std::string> pages;
  std::vector<std::string> fetched;

  // The closure keeps a pointer to this FakeSite, so the site must outlive the walk that uses it.
  // The address is noted before the lookup, so a fetch that finds no page still appears in
  // `fetched`.
  WebFetch Fetch() {
    return [this](const std::string& address) -> std::optional<FetchedPage> {
      fetched.push_back(address);
      auto it = pages.find(address);
      if (it == pages.end()) return std::nullopt;
      return FetchedPage{it->second, "text/html", ""};
    };
  }
};

std::vector<std::string> Addresses(const WebPage& page) {
  std::vector<std::string> out;
  for (const WebPicture& p : page.pictures) out.push_back(p.address);
  return out;
}

const std::string kSite = "http://site.emu/";

TEST(WebWalk, FollowsNextPagesAndMergesPicturesAndAlbumsWithoutRepeats) {
  FakeSite site;
  // The picture inside the link to x.html is that album's thumbnail, so tx.jpg is expected in no
  // picture list; a.jpg stands alone and counts as a picture.
  site.pages[kSite + "1"] = "<title>One</title><img src=a.jpg><a href=x.html><img src=tx.jpg></a><a href=2>next</a>";
  site.pages[kSite + "2"] = "<img src=a.jpg><img src=b.jpg><a href=x.html><img src=tx.jpg></a>"
                            "<a href=y.html><img src=ty.jpg></a><a href=1><img src=t1.jpg></a><a href=3>next</a>";
  site.pages[kSite + "3"] = "<title>Three</title><img src=c.jpg>";
  // The pages are stored without a fragment, so the walk must drop "#frag" before it fetches, or
  // the first lookup would miss and end it.
  const WebWalk walk = WalkWebPages(kSite + "1#frag", site.Fetch(), kMaxWalkPages);
  EXPECT_EQ(walk.end, WalkEnd::LastPage);
  EXPECT_EQ(walk.pagesRead, 3);
  EXPECT_EQ(walk.page.title, "One");
  EXPECT_EQ(walk.page.address, kSite + "1");
  // Page 2 shows a.jpg again. The merge goes by the resolved address and keeps the first sighting,
  // which is why the picture stays credited to page 1 below.
  EXPECT_EQ(Addresses(walk.page), (std::vector<std::string>{kSite + "a.jpg", kSite + "b.jpg", kSite + "c.jpg"}));
  // Each picture is asked for from the page that showed it (its Referer); those of the first
  // page name none of their own.
  std::vector<std::string> shownOn;
  for (const WebPicture& picture : walk.page.pictures) shownOn.push_back(picture.page);
  EXPECT_EQ(shownOn, (std::vector<std::string>{"", kSite + "2", kSite + "3"}));
  // The first page of the walk, linked from the second through a picture, is no album.
  ASSERT_EQ(walk.page.albums.size(), 2u);
  EXPECT_EQ(walk.page.albums[0].address, kSite + "x.html");
  EXPECT_EQ(walk.page.albums[1].address, kSite + "y.html");
}

TEST(WebWalk, APagedGalleryThatLoopsEndsAtThePageReadAlready) {
  FakeSite site;
  // Page i links to i % 3 + 1, so 1 leads to 2, 2 to 3 and 3 back to 1.
  for (int i = 1; i <= 3; ++i)
    site.pages[kSite + std::to_string(i)] =
        "<img src=p" + std::to_string(i) + ".jpg><a href=" + std::to_string(i % 3 + 1) + ">next</a>";
  const WebWalk walk = WalkWebPages(kSite + "1", site.Fetch(), kMaxWalkPages);
  EXPECT_EQ(walk.end, WalkEnd::Loop);
  EXPECT_EQ(walk.stoppedAt, kSite + "1");
  // The loop is seen from the address alone: page 1 is not asked for a second time.
  EXPECT_EQ(site.fetched, (std::vector<std::string>{kSite + "1", kSite + "2", kSite + "3"}));
  EXPECT_EQ(walk.page.pictures.size(), 3u);
}

TEST(WebWalk, APageThatRepeatsTheOneBeforeItEndsTheWalk) {
  // A site that answers every page number with its first page, which points to page 2.
  std::vector<std::string> fetched;
  WebFetch sameAnswer = [&](const std::string& address) -> std::optional<FetchedPage> {
    fetched.push_back(address);
    return FetchedPage{"<img src=same.jpg><a href='?page=2'>next</a>", "", ""};
  };
  const WebWalk walk = WalkWebPages(kSite + "list", sameAnswer, kMaxWalkPages);
  EXPECT_EQ(walk.end, WalkEnd::Loop);
  // The second address is new, so only fetching it can show the repeat. That page is then not
  // counted, which leaves two fetches but one page read.
  EXPECT_EQ(fetched, (std::vector<std::string>{kSite + "list", kSite + "list?page=2"}));
  EXPECT_EQ(walk.pagesRead, 1);
  EXPECT_EQ(Addresses(walk.page), (std::vector<std::string>{kSite + "same.jpg"}));
}

TEST(WebWalk, StopsAtTheBoundAndAtAPageThatCannotBeFetched) {
  WebFetch endless = [](const std::string& address) -> std::optional<FetchedPage> {
    // Each page links to its own address plus "x", so no address or picture ever repeats and only
    // the bound can end this walk.
    return FetchedPage{"<img src='" + address + ".jpg'><a rel=next href='" + address + "x'>more</a>", "", ""};
  };
  const WebWalk bounded = WalkWebPages(kSite + "p", endless, 4);
  EXPECT_EQ(bounded.end, WalkEnd::Limit);
  EXPECT_EQ(bounded.pagesRead, 4);
  EXPECT_EQ(bounded.page.pictures.size(), 4u);
  // The four pages read are p, px, pxx and pxxx; stoppedAt names the next one, which was not read.
  EXPECT_EQ(bounded.stoppedAt, kSite + "pxxxx");

  FakeSite site;
  site.pages[kSite + "1"] = "<img src=a.jpg><a href=2>next</a>";
  const WebWalk broken = WalkWebPages(kSite + "1", site.Fetch(), kMaxWalkPages);
  EXPECT_EQ(broken.end, WalkEnd::FetchFailed);
  EXPECT_EQ(broken.stoppedAt, kSite + "2");
  EXPECT_EQ(broken.pagesRead, 1);
  // A failure later in the walk keeps what the earlier pages gave.
  EXPECT_EQ(broken.page.pictures.size(), 1u);

  const WebWalk nothing = WalkWebPages(kSite + "missing", site.Fetch(), kMaxWalkPages);
  EXPECT_EQ(nothing.end, WalkEnd::FetchFailed);
  EXPECT_EQ(nothing.pagesRead, 0);
}

}  // namespace
}  // namespace moque
