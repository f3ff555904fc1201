// Baidu blog albums: paged album index and paged albums, GBK.
#include <httplib.h>

#include "emu_pages.h"
#include "emu_site.h"
#include "service_emulator.h"

namespace moque::emulator {

namespace {

// The demo owner with four unlocked albums and the one with three both get two index pages, the
// second holding two albums and one album respectively.
constexpr int kDemoAlbumsPerPage = 2;
// Album 1001 with nine pictures splits into pages of eight and one, while album 1004 with five
// stays on a single page.
constexpr int kDemoPicturesPerPage = 8;

// Leaves the script element open after declaring imgarr and len, so callers must append only
// script statements until PageTail closes it.
std::string PageHead(const std::string& title) {
  return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n<title>" + title +
         "</title>\n</head>\n<body>\n<script type=\"text/javascript\">\nvar imgarr = new Array();\nvar len = 0;\n";
}

// An empty nextPage marks the last page: the pager div is still written, but without a link, so a
// reader that follows links stops there.
std::string PageTail(const std::string& nextPage) {
  std::string tail = "</script>\n<div class=\"pager\">";
  if (!nextPage.empty()) tail += "<a href=\"" + nextPage + "\">[下一页]</a>";
  return tail + "</div>\n</body>\n</html>\n";
}

// Page k of a walk has no number for k = 0 and "index/k" otherwise.
std::string PageTarget(const std::string& base, int k) { return k == 0 ? base : base + "index/" + std::to_string(k); }

// Fills the map with one entry per request target. Locked albums are dropped before any counting,
// so they take no slot on an index page and get no album page. An owner without unlocked albums
// gets no index page at all, because the loop runs on the album count.
void AddDemoPages(const DemoOwner& owner, std::map<std::string, std::string>& pages) {
  const std::string index = "/" + owner.user + "/album/";
  std::vector<const DemoAlbum*> albums;
  for (const DemoAlbum& album : owner.albums)
    if (!album.locked) albums.push_back(&album);
  const int albumCount = static_cast<int>(albums.size());
  for (int first = 0, page = 0; first < albumCount; first += kDemoAlbumsPerPage, ++page) {
    std::string text = PageHead(owner.nickname + "的空间_相册_百度空间");
    for (int a = first; a < albumCount && a < first + kDemoAlbumsPerPage; ++a) {
      const DemoAlbum& album = *albums[a];
      // The day in ptime comes from the position in the whole index, not on the page: the first
      // album of the second page has a = 2 and gets 2009-01-03.
      text += "imgarr[len]={pname:\"" + album.name + "\",pnum:\"" + std::to_string(album.pictures.size()) +
              "\",purl:\"" + index + album.name + "\",ptime:\"2009-01-0" + std::to_string(a + 1) + "\"};len++;\n";
    }
    const bool more = first + kDemoAlbumsPerPage < albumCount;
    // The index already ends in a slash, so the link from the first page becomes
    // /demo/album/index/1, the same string under which the next round files its page.
    text += PageTail(more ? PageTarget(index, page + 1) : "");
    pages[PageTarget(index, page)] = text;
  }

  for (const DemoAlbum* album : albums) {
    // Unlike the index, this base has no trailing slash; it matches the purl value written above,
    // and the paging calls below add the slash themselves.
    const std::string base = index + album->name;
    const int count = static_cast<int>(album->pictures.size());
    for (int first = 0, page = 0; first < count; first += kDemoPicturesPerPage, ++page) {
      std::string text = PageHead(album->name + "_" + owner.nickname + "的空间_相册_百度空间");
      for (int k = first; k < count && k < first + kDemoPicturesPerPage; ++k) {
        const DemoPicture& picture = album->pictures[k];
        text += "imgarr[len]={pid:\"" + picture.id + "\",psrc:\"http://hiphotos.baidu.emu/" + owner.user +
                "/abpic/item/" + picture.id + ".jpg\",pname:\"" + picture.title + "\",pdesc:\"\"};len++;\n";
      }
      const bool more = first + kDemoPicturesPerPage < count;
      text += PageTail(more ? PageTarget(base + "/", page + 1) : "");
      // The first page needs its own case, since PageTarget with page 0 would return the base with
      // a slash at the end, which is not the address the index page lists.
      pages[page == 0 ? base : PageTarget(base + "/", page)] = text;
    }
  }
}

PageHandler DemoSite(const std::string& host) {
  std::map<std::string, std::string> pages;
  // All owners share one map; their keys stay apart because each begins with the user name.
  for (const DemoOwner& owner : DemoOwners()) AddDemoPages(owner, pages);
  return BuiltSite(host, kGbkHtml, std::move(pages),
                   "<html><head><title>百度空间_出错啦</title></head><body>您访问的空间不存在。</body></html>\n");
}

}  // namespace

std::vector<PageHandler> ServiceBaidu(DataSet set, const ServiceConfig& hosts) {
  const std::string& host = hosts.baiduHost;
  if (set == DataSet::Demo) return {DemoSite(host)};
  // Album names travel in the addresses as GBK bytes, as the pages write them.
  return {FixtureSite(host, kGbkHtml,
                      {
                          {"/xiaolan/album/", "baidu/xiaolan/index.html"},
                          {"/xiaolan/album/index/1", "baidu/xiaolan/index_1.html"},
                          {"/xiaolan/album/index/2", "baidu/xiaolan/index_2.html"},
                          {"/xiaolan/album/春游", "baidu/xiaolan/spring.html"},
                          {"/xiaolan/album/春游/index/1", "baidu/xiaolan/spring_1.html"},
                          {"/xiaolan/album/毕业照", "baidu/xiaolan/graduation.html"},
                          {"/xiaolan/album/我的宝贝", "baidu/xiaolan/baby.html"},
                          {"/xiaolan/album/空相册", "baidu/xiaolan/empty.html"},
                          {"/xiaolan/album/老照片", "baidu/xiaolan/old.html"},
                          // A space that answers every index page with the first one.
                          {"/huanhuan/album/", "baidu/huanhuan/index.html"},
                          {"/huanhuan/album/index/1", "baidu/huanhuan/index.html"},
                      },
                      "baidu/not_found.html")};
}

}  // namespace moque::emulator
