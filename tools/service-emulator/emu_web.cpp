// Web pages of every shape the page reader meets: a static gallery, a blog post, a
// lazy-loading gallery, nginx-style index pages, pages in GBK and Big5, and a paged gallery
// whose last page leads back to its first. Texts here are GBK (the Big5 page is spelled in
// bytes); pictures are left to the emulator's picture server.
#include <httplib.h>

#include <map>
#include <memory>

#include "emu_pages.h"
#include "service_emulator.h"

namespace moque::emulator {

namespace {

struct WebDoc {
  std::string body;
  std::string contentType;
};

// Common start of most pages. Its navigation links have no picture, and extra goes into the head,
// where the callers put their og:image and rel="next" entries. Text is inserted as it stands, so a
// title must already be escaped, as in "Summer &amp; Sea".
std::string Head(const std::string& title, const std::string& extra = "") {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title + "</title>\n" + extra +
         "<style>body{margin:0} .grid a{display:inline-block}</style>\n</head>\n<body>\n"
         "<nav><a href=\"/\">Home</a> | <a href=\"/about.html\">About</a></nav>\n";
}

// Ends the page with a text link to another host, so each page using it has at least one link that
// leaves the site.
const char* kFoot = "<footer>&copy; 2026 <a href=\"http://elsewhere.emu/\">elsewhere</a></footer>\n</body>\n</html>\n";

// Thumbnails that link to pictures, then thumbnails that link to pages. Addresses are relative to
// "/gallery/". Special cases are an upper-case extension with a query, one full picture linked
// from two thumbnails, one page linked with and without a fragment, a page on another host and a
// link without a picture. "boats/" is absent from WebPages, so following it ends in a 404.
std::string Gallery() {
  return Head("Summer &amp; Sea") +
         "<div class=\"grid\">\n"
         "<a href=\"full/sunset.jpg\" title=\"Sunset at the pier\"><img src=\"thumb/sunset.jpg\" alt=\"\"></a>\n"
         "<a href=\"full/waves.JPEG?size=large\"><img src=\"thumb/waves.jpg\" alt=\"Waves\"></a>\n"
         "<a href=\"full/gull.png\"><img src=\"thumb/gull.png\"></a>\n"
         "<a href=\"full/sunset.jpg\"><img src=\"thumb/sunset-2.jpg\" alt=\"again\"></a>\n"
         "</div>\n<h2>More</h2>\n"
         "<a href=\"beach.html\" title=\"Beach day\"><img src=\"thumb/beach-cover.jpg\" alt=\"cover\"></a>\n"
         "<a href=\"/lazy/\"><img src=\"thumb/lazy-cover.jpg\" alt=\"Lazy gallery\"></a>\n"
         "<a href=\"boats/\"><img src=\"thumb/boats.jpg\"></a>\n"
         "<a href=\"beach.html#top\"><img src=\"thumb/beach-cover-2.jpg\"></a>\n"
         "<a href=\"http://elsewhere.emu/gallery.html\"><img src=\"thumb/elsewhere.jpg\" alt=\"Elsewhere\"></a>\n"
         "<a href=\"about.html\">About (no picture)</a>\n" +
         kFoot;
}

// Pictures placed directly in the page, without links around them and with addresses from the
// root. The second has no alt text.
std::string Beach() {
  return Head("Beach day") + "<p><img src=\"/gallery/full/beach-1.jpg\" alt=\"Sand\"> <img src=\"/gallery/full/beach-2.jpg\"></p>\n" +
         kFoot;
}

// Mixes two content pictures with ones that are not content: a 16x16 icon and a 1x1 counter on
// another host. The og:image address is absolute and its picture does not appear in the body. One
// caption is in alt, the other in title, and the bridge gives a width but no height.
std::string BlogPost() {
  return Head("A walk by the river",
              "<meta property=\"og:image\" content=\"http://pages.web.emu/blog/cover.jpg\">\n") +
         "<article>\n<img src=\"/icons/rss.png\" width=\"16\" height=\"16\" alt=\"rss\">\n"
         "<p>We walked along the river.</p>\n"
         "<figure><img src=\"img/river.jpg\" alt=\"The river\" width=\"800\" height=\"600\"></figure>\n"
         "<p>Then the bridge: <img src=\"img/bridge.jpg\" title=\"Old bridge\" width=\"800\"></p>\n"
         "<img src=\"http://stats.web.emu/pixel.gif?post=7\" width=\"1\" height=\"1\" alt=\"\">\n"
         "</article>\n" +
         kFoot;
}

// The only picture is named in the head, here by a path from the root instead of a full address;
// the body has no img element at all.
std::string BlogCoverOnly() {
  return Head("Words only", "<meta property=\"og:image\" content=\"/blog/cover.jpg\">\n") + "<p>No pictures here.</p>\n" +
         kFoot;
}

// Each image hides its real address in another way: data-src behind an inline placeholder, a
// srcset by width, data-original behind a blank file, data-lazy-src without src, and a srcset by
// density without src. The widths are listed as 320, 1280, 640, so neither the first nor the last
// entry is the largest. The final image has only inline data and no address to fetch.
std::string LazyGallery() {
  return Head("Lazy gallery") +
         "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" data-src=\"/lazy/p1.jpg\" alt=\"One\">\n"
         "<img src=\"/lazy/p2-small.jpg\" srcset=\"/lazy/p2-small.jpg 320w, /lazy/p2-large.jpg 1280w, "
         "/lazy/p2-medium.jpg 640w\" alt=\"Two\">\n"
         "<img src=\"/lazy/blank.gif\" data-original=\"/lazy/p3.jpg\" alt=\"Three\">\n"
         "<img data-lazy-src=\"/lazy/p4.jpg\" alt=\"Four\">\n"
         "<img srcset=\"/lazy/p5.jpg, /lazy/p5@2x.jpg 2x\" alt=\"Five\">\n"
         "<img src=\"data:image/png;base64,iVBORw0KGgo=\">\n" +
         kFoot;
}

// nginx's autoindex page, as it writes it: addresses escaped, names as UTF-8.
std::string Autoindex(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Uses neither Head nor kFoot and names no charset; the header it is sent with gives none
  // either. Lines end in CRLF.
  std::string page = "<html>\r\n<head><title>Index of " + path + "</title></head>\r\n<body>\r\n<h1>Index of " + path +
                     "</h1><hr><pre><a href=\"../\">../</a>\r\n";
  // The caller passes the address already escaped and the name as raw bytes; both are inserted
  // unchanged. In "/files/" the escaped picture name and the shown one stand for the same bytes.
  for (const auto& [href, name] : entries)
    page += "<a href=\"" + href + "\">" + name + "</a>                      15-Dec-2026 10:00      20480\r\n";
  return page + "</pre><hr></body>\r\n</html>\r\n";
}

// Pages that only differ in their pictures and the link onwards.
std::string PagedGallery(int page, const std::string& onwards) {
  const std::string n = std::to_string(page);
  // Page 1 names its successor only by the link element in the head, as its pager is empty. Page 2
  // has links back and onwards in the pager. Page 3 calls page 1 "Next", so a reader that does not
  // remember visited pages would go round without end.
  return Head("Paged gallery, page " + n, page == 1 ? "<link rel=\"next\" href=\"/paged/2.html\">\n" : "") +
         "<img src=\"/paged/" + n + "-a.jpg\" alt=\"Page " + n + " A\">\n<img src=\"/paged/" + n +
         "-b.jpg\" alt=\"Page " + n + " B\">\n<div class=\"pager\">" + onwards + "</div>\n" + kFoot;
}

// The GBK page says so in its <meta> only; the Big5 page in its header only.
std::string GbkPage() {
  // Picture addresses hold raw GBK bytes, not escapes, so the page's charset matters for the
  // addresses as well as for the captions.
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
         "<title>风景相册</title></head><body>"
         "<a href=\"/cn/风景/西湖.jpg\"><img src=\"/cn/small/1.jpg\" alt=\"西湖\"></a>"
         "<img src=\"/cn/断桥.png\">"
         "<a href=\"/cn/gbk2.html\">下一页</a></body></html>";
}

std::string GbkPage2() {
  return "<html><head><meta charset=gbk><title>风景相册 2</title></head><body>"
         "<img src=\"/cn/雷峰塔.jpg\" alt=\"雷峰塔\"></body></html>";
}

// Has no meta element, so without the header's charset nothing names the encoding. Some second
// bytes, such as 0x5F and 0x5D, are ASCII values by themselves, so the text must be decoded in
// pairs.
std::string Big5Page() {
  // 風景相簿 / 臺北夜景, in Big5.
  return "<html><head><title>\xAD\xB7\xB4\xBA\xAC\xDB\xC3\xAF</title></head><body>"
         "<img src=\"/tw/\xBB\x4F\xA5\x5F.jpg\" alt=\"\xBB\x4F\xA5\x5F\xA9\x5D\xB4\xBA\"></body></html>";
}

std::map<std::string, WebDoc> WebPages() {
  // Keyed by path without query or fragment. The content type is part of each test case: plain
  // "text/html" means that the header keeps silent about the encoding, so changing it to one with
  // a charset would remove the case.
  std::map<std::string, WebDoc> pages = {
      {"/gallery/", {Gallery(), kUtf8Html}},
      {"/gallery/beach.html", {Beach(), kUtf8Html}},
      {"/blog/post.html", {BlogPost(), kUtf8Html}},
      {"/blog/words.html", {BlogCoverOnly(), kUtf8Html}},
      {"/lazy/", {LazyGallery(), kUtf8Html}},
      {"/files/", {Autoindex("/files/", {{"2025/", "2025/"},
                                         {"%E5%9B%BE%E7%89%87.jpg", "\xE5\x9B\xBE\xE7\x89\x87.jpg"},
                                         {"notes.txt", "notes.txt"},
                                         {"b.PNG", "b.PNG"}}),
                   "text/html"}},
      {"/files/2025/", {Autoindex("/files/2025/", {{"c.gif", "c.gif"}}), "text/html"}},
      {"/paged/1.html", {PagedGallery(1, ""), kUtf8Html}},
      {"/paged/2.html", {PagedGallery(2, "<a href=\"/paged/1.html\">1</a> <a href=\"3.html\">\xE4\xB8\x8B\xE4\xB8\x80\xE9\xA1\xB5</a>"), kUtf8Html}},
      {"/paged/3.html", {PagedGallery(3, "<a href=\"1.html\">Next &raquo;</a>"), kUtf8Html}},
      {"/cn/gbk.html", {GbkPage(), "text/html"}},
      {"/cn/gbk2.html", {GbkPage2(), kGbkHtml}},
      {"/tw/big5.html", {Big5Page(), "text/html; charset=big5"}},
  };
  return pages;
}

}  // namespace

PageHandler ServiceWeb(const std::string& host) {
  // Built once and shared by all copies of the handler; const, so that requests can read it
  // without changing it.
  auto pages = std::make_shared<const std::map<std::string, WebDoc>>(WebPages());
  return [host, pages](const SeenRequest& request, httplib::Response& response) {
    if (request.host != host) return false;
    // A listed page wins over the picture test below. Pictures named in the pages are not in the
    // map, so their paths reach that test and are declined with false.
    auto it = pages->find(TargetPath(request.target));
    if (it != pages->end()) {
      SetPage(response, it->second.body, it->second.contentType);
      return true;
    }
    if (IsPicturePath(TargetPath(request.target))) return false;
    SetNotFound(response);
    return true;
  };
}

}  // namespace moque::emulator
