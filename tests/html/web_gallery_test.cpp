// Galleries read one level deep with a fake site: picture pages told from sub-galleries by
// the first page of each group of like links, each page fetched once, the walk bound kept.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "html/web_gallery.h"

namespace moque {
namespace {

const std::string kSite = "http://site.emu/";

// Pages by address; every fetch counted. Fetched from several threads at once.
struct FakeSite {
  std::map<std::string, std::string> pages;
  std::map<std::string, int> fetched;
  std::mutex mutex;

  WebFetch Fetch() {
    return [this](const std::string& address) -> std::optional<FetchedPage> {
      std::lock_guard lock(mutex);
      ++fetched[address];
      auto it = pages.find(address);
      if (it == pages.end()) return std::nullopt;
      return FetchedPage{it->second, "text/html", ""};
    };
  }
  int Fetches() {
    int total = 0;
    for (const auto& [address, count] : fetched) total += count;
    return total;
  }
};

// An album page of n thumbnails, each linking a picture page that shows a web size, links the
// original and shows the next picture's thumbnail.
void AddAlbum(FakeSite& site, const std::string& folder, int n) {
  std::string album = "<title>" + folder + "</title>";
  for (int i = 1; i <= n; ++i) {
    const std::string p = "P" + std::to_string(i), next = "P" + std::to_string(i % n + 1);
    album += "<a href='" + p + ".html'><img src='" + p + "_thumb.jpg' alt='" + p + " thumb'></a>";
    site.pages[kSite + folder + p + ".html"] =
        "<img src='" + p + "_small.jpg' alt='Image " + p + "'><a href='" + p + ".jpg'>Original picture</a>"
        "<a href='" + next + ".html'><img src='" + next + "_thumb.jpg'></a><a href='" + next + ".html'>next</a>"
        "<a href='index.html'>Index</a>";
  }
  site.pages[kSite + folder + "index.html"] = album;
}

// The album list of a page, the page fetched first as the readers do.
GalleryAlbums List(FakeSite& site, const std::string& address) {
  const std::optional<FetchedPage> first = site.Fetch()(address);
  EXPECT_TRUE(first.has_value()) << address;
  return ListGalleryAlbums(address, first.value_or(FetchedPage{}), site.Fetch(), 500, 4);
}

std::vector<std::string> Addresses(const WebPage& page) {
  std::vector<std::string> out;
  for (const WebPicture& p : page.pictures) out.push_back(p.address);
  return out;
}

TEST(WebGallery, PicturePagesGiveTheirOriginalsEachPageFetchedOnce) {
  FakeSite site;
  AddAlbum(site, "a/", 12);
  const GalleryPictures gallery = ReadGalleryPictures(kSite + "a/index.html", site.Fetch(), site.Fetch(), 500, 4);
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(kSite + "a/P" + std::to_string(i) + ".jpg");
  EXPECT_EQ(Addresses(gallery.walk.page), expected);
  EXPECT_EQ(gallery.picturePagesRead, 12);
  EXPECT_TRUE(gallery.walk.page.albums.empty());  // picture pages are no albums
  EXPECT_EQ(gallery.walk.page.pictures[0].page, kSite + "a/P1.html");  // its Referer
  for (const auto& [address, count] : site.fetched) EXPECT_EQ(count, 1) << address;
  EXPECT_EQ(site.Fetches(), 13);
}

TEST(WebGallery, PicturePagesStayWithinTheWalkBound) {
  FakeSite site;
  AddAlbum(site, "a/", 12);
  const GalleryPictures gallery = ReadGalleryPictures(kSite + "a/index.html", site.Fetch(), site.Fetch(), 5, 2);
  EXPECT_TRUE(gallery.picturePagesLimited);
  EXPECT_EQ(gallery.walk.page.pictures.size(), 5u);
  EXPECT_EQ(site.Fetches(), 6);
}

TEST(WebGallery, AlbumListsShowSubGalleriesNotPicturePages) {
  FakeSite site;
  AddAlbum(site, "a/", 3);
  AddAlbum(site, "b/", 2);
  site.pages[kSite + "index.html"] =
      "<title>Root</title><a href='a/index.html'><img src='a/cover.png' alt='a album picture'></a>"
      "<h4><a href='a/index.html'>Alps</a></h4><a href='b/index.html'><h4>Baltic</h4><p>2 photos</p></a>"
      "<a href='medium.html'>medium</a><a href='about.html'>About</a>";
  // The root again in larger thumbnails: the same covers, so no album.
  site.pages[kSite + "medium.html"] = "<a href='a/index_m.html'><img src='a/cover.png'></a><a href='b/index_m.html'>"
                                      "<img src='b/cover.png'></a>";
  site.pages[kSite + "about.html"] = "<p>Words</p><img src='me.jpg'>";
  const GalleryAlbums root = List(site, kSite + "index.html");
  EXPECT_FALSE(root.pageIsAlbum);  // it shows no picture of its own
  std::vector<std::pair<std::string, std::string>> albums;
  for (const WebAlbumLink& album : root.albums) albums.emplace_back(album.address, album.name);
  EXPECT_EQ(albums, (std::vector<std::pair<std::string, std::string>>{{kSite + "a/index.html", "Alps"},
                                                                      {kSite + "b/index.html", "Baltic"}}));
  // Starting from an album: that one album, its picture pages counted, one of them read.
  site.fetched.clear();
  const GalleryAlbums album = List(site, kSite + "a/index.html");
  EXPECT_TRUE(album.pageIsAlbum);
  EXPECT_EQ(album.pictureCount, 3);
  EXPECT_TRUE(album.albums.empty());
  EXPECT_EQ(site.Fetches(), 2);
}

TEST(WebGallery, ALonePageBesideIsAPicturePageOnlyWhenItLinksBack) {
  FakeSite site;
  AddAlbum(site, "one/", 1);  // an album of one picture: its page links back to the album
  site.pages[kSite + "home.html"] = "<a href='trip.html'><img src='trip-cover.jpg' alt='Trip'></a>";
  site.pages[kSite + "trip.html"] = "<title>Trip</title><img src='trip/1.jpg'>";
  const GalleryAlbums album = List(site, kSite + "one/index.html");
  EXPECT_EQ(album.pictureCount, 1);
  EXPECT_TRUE(album.albums.empty());
  const GalleryAlbums home = List(site, kSite + "home.html");
  ASSERT_EQ(home.albums.size(), 1u);
  EXPECT_EQ(home.albums[0].address, kSite + "trip.html");
  EXPECT_EQ(home.albums[0].name, "Trip");
}

TEST(WebGallery, AScriptShellsPicturesComeFromTheDataItsScriptNames) {
  FakeSite site;
  site.pages[kSite + "g/index.html"] =
      "<script src='lib.js'></script><script src='index.js'></script>"
      "<script src='http://cdn.other.emu/x.js'></script><div id='gallery'></div>";
  site.pages[kSite + "g/lib.js"] = "var lib = 1;";
  site.pages[kSite + "g/index.js"] = "var datafile = 'data.json';";
  site.pages[kSite + "g/data.json"] =
      R"({"data":[{"img":["imgs/a.jpg",[1600,1067]],"file":["files/a.jpg",[4000,2667]],"thumb":["thumbs/a.jpg",[1,1]]}],)"
      R"("name":"Harbour"})";
  const GalleryPictures gallery = ReadGalleryPictures(kSite + "g/index.html", site.Fetch(), site.Fetch(), 500, 4);
  EXPECT_EQ(Addresses(gallery.walk.page), std::vector<std::string>{kSite + "g/files/a.jpg"});
  EXPECT_EQ(site.fetched.count("http://cdn.other.emu/x.js"), 0u);  // another site's script is not read
  const GalleryAlbums list = List(site, kSite + "g/index.html");
  EXPECT_EQ(list.pictureCount, 1);
  EXPECT_EQ(list.page.title, "Harbour");  // a shell without a title is named as its data names it
}

TEST(WebGallery, FetchPagesAnswersInTheOrderAsked) {
  FakeSite site;
  std::vector<std::string> addresses;
  for (int i = 0; i < 40; ++i) {
    addresses.push_back(kSite + std::to_string(i));
    if (i % 3) site.pages[addresses.back()] = std::to_string(i);
  }
  const std::vector<std::optional<FetchedPage>> answers = FetchPages(addresses, site.Fetch(), 6);
  ASSERT_EQ(answers.size(), addresses.size());
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(answers[i].has_value(), i % 3 != 0);
    if (answers[i]) {
      EXPECT_EQ(answers[i]->body, std::to_string(i));
    }
  }
  EXPECT_EQ(site.Fetches(), 40);
  EXPECT_TRUE(FetchPages({}, site.Fetch(), 4).empty());
}

}  // namespace
}  // namespace moque
