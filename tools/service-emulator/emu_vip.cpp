// Yupoo VIP: the album index, the albums' thumbnail pages (numbered with ?page=N) and the
// pictures' zoom pages, as UTF-8 HTML. Both VIP hosts answer every page.
#include <httplib.h>

#include <cstdlib>

#include "emu_pages.h"
#include "service_emulator.h"
#include "text/text_ops.h"

namespace moque::emulator {
namespace {

// Page size used by both DemoThumbnails and the range check in ServeDemoVip, which must agree on
// the number of pages.
constexpr size_t kDemoThumbnailsPerPage = 4;

struct SiteVip {
  DataSet set;
  std::string host;
  std::string albumHost;
};

// "/photos/<user>/albums/", "/photos/<user>/albums/<id>/", "/photos/<user>/<pid>/zoom/".
struct RequestVip {
  enum class Kind { Unknown, Index, Thumbnails, Zoom } kind = Kind::Unknown;
  std::string user;
  std::string id;  // album or picture id
  int page = 1;
};

// Splits the path into its parts after "/photos/" and tells the page kinds apart by their number
// and by the fixed words. Anything else comes back as Unknown with an empty user, which both
// serving functions decline.
RequestVip ParseVip(const std::string& target) {
  RequestVip r;
  std::string path = TargetPath(target);
  // The closing slash is a condition of the loop below: each find then succeeds. Without it the
  // last find would give npos, pos would wrap to 0 and the loop would start over.
  if (!StartsWith(path, "/photos/") || !EndsWith(path, "/")) return r;
  std::vector<std::string> parts;
  // 8 is the length of "/photos/". From "/photos/aming/albums/12/" the loop takes "aming",
  // "albums" and "12".
  size_t pos = 8;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  if (parts.size() == 2 && parts[1] == "albums") {
    r.kind = RequestVip::Kind::Index;
  } else if (parts.size() == 3 && parts[1] == "albums") {
    // Tested before the zoom form, so "/photos/aming/albums/zoom/" is an album with the id "zoom",
    // not a picture's page.
    r.kind = RequestVip::Kind::Thumbnails;
    r.id = parts[2];
    std::string page = QueryValue(target, "page");
    // A missing page number means the first page. Text that is no number becomes 0, which the demo
    // pages refuse and the fixtures look up as a file ending in "_0.html".
    r.page = page.empty() ? 1 : std::atoi(page.c_str());
  } else if (parts.size() == 3 && parts[2] == "zoom") {
    r.kind = RequestVip::Kind::Zoom;
    r.id = parts[1];
  } else {
    return r;
  }
  r.user = parts[0];
  return r;
}

// Maps a request to one file name, for example user "aming", album "12", page 2 to
// "vip/aming/album_12_2.html". Returns false only for Unknown; a missing file is still an answer,
// with status 404.
bool ServeFixtureVip(const RequestVip& r, httplib::Response& res) {
  std::string file;
  switch (r.kind) {
    case RequestVip::Kind::Index:
      file = "vip/" + r.user + "/albums.html";
      break;
    case RequestVip::Kind::Thumbnails:
      file = "vip/" + r.user + "/album_" + r.id + "_" + std::to_string(r.page) + ".html";
      break;
    case RequestVip::Kind::Zoom:
      file = "vip/" + r.user + "/zoom_" + r.id + ".html";
      break;
    case RequestVip::Kind::Unknown:
      return false;
  }
  // User and id come from the request and become part of a path, so both must pass SafeFixtureName
  // before the file is read. An index has no id, so only its user is tested. The page needs no
  // test, being printed from an int.
  bool safe = SafeFixtureName(r.user) && (r.kind == RequestVip::Kind::Index || SafeFixtureName(r.id));
  // The order matters: && keeps ReadFixture from being called with a name that was refused. An
  // empty file is treated like a missing one.
  if (safe && !ReadFixture(file).empty())
    SetFixture(res, file, kUtf8Html);
  else
    SetPage(res, ReadFixture("vip/not_found.html"), kUtf8Html, 404);
  return true;
}

// ---- demo pages (built in GBK, sent as UTF-8) ----

std::string DemoIndex(const SiteVip& site, const DemoOwner& owner) {
  std::string text = "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
                     "<title>" + owner.nickname + "的相册 - 又拍VIP</title>\n</head>\n<body>\n<div id=\"Header\"><a href=\"http://" +
                     site.host + "/\"><img src=\"http://" + site.host + "/images/logo.png\" alt=\"又拍\" /></a></div>\n<div id=\"Content\">\n";
  // Lists locked albums as well; nothing here looks at the flag.
  for (const DemoAlbum& a : owner.albums) {
    std::string href = "/photos/" + owner.user + "/albums/" + a.id + "/";
    text += "<div class=\"Sets\"><a href=\"" + href + "\" title=\"" + a.name + "\"><img src=\"http://pic.yupoo.emu/" +
            owner.user + "/" + a.id + "/cover_s.jpg\" alt=\"\" /></a>\n<h3><a href=\"" + href + "\">" + a.name +
            "</a></h3><p>共 <b>" + std::to_string(a.pictures.size()) + "</b>张图片</p></div>\n";
  }
  return text + "</div>\n<!-- END CONTENT -->\n<div id=\"Footer\">又拍网 版权所有</div>\n</body></html>\n";
}

// Builds one page of an album. The caller must pass a page from 1 to the page count, since page -
// 1 is turned into an unsigned offset below; ServeDemoVip checks this.
std::string DemoThumbnails(const DemoOwner& owner, const DemoAlbum& album, int page) {
  // Rounds up: nine pictures give (9 + 3) / 4 = 3 pages, eight give (8 + 3) / 4 = 2.
  int pages = static_cast<int>((album.pictures.size() + kDemoThumbnailsPerPage - 1) / kDemoThumbnailsPerPage);
  std::string href = "/photos/" + owner.user + "/albums/" + album.id + "/";
  std::string text = "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
                     "<title>" + album.name + " - " + owner.nickname + "的相册</title>\n</head>\n<body>\n"
                     "<table id=\"Main\"><tr>\n<td class=\"AlbumPhotos\">\n";
  // Page 2 covers pictures 4 to 7; the first condition cuts the last page short when fewer than
  // four remain.
  for (size_t i = (page - 1) * kDemoThumbnailsPerPage;
       i < album.pictures.size() && i < page * kDemoThumbnailsPerPage; ++i) {
    const DemoPicture& p = album.pictures[i];
    text += "<div class=\"lightbox lb[album] ListPhoto\"><a href=\"/photos/" + owner.user + "/" + p.id + "/\" title=\"" +
            p.title + "\" class=\"thumb\"><img src=\"http://pic.yupoo.emu/" + owner.user + "/" + p.id +
            "_s.jpg\" alt=\"\" id=\"thumb_" + p.id + "\"></a></div>\n";
  }
  text += "</td></tr></table>\n<table class=\"Pages\"><tr><td>\n";
  // The links to the previous and next page share one class, so only their text and page number
  // tell them apart. The first page has no link back, the last none onwards.
  if (page > 1)
    text += "<a class=\"nextprev\" href=\"" + href + "?page=" + std::to_string(page - 1) + "&style=thumbnail\">上一页</a>\n";
  text += "<span class=\"current\">" + std::to_string(page) + "</span>\n";
  if (page < pages)
    text += "<a class=\"nextprev\" href=\"" + href + "?page=" + std::to_string(page + 1) + "&style=thumbnail\">下一页</a>\n";
  return text + "</td></tr></table>\n<!-- END CONTENT -->\n</body></html>\n";
}

// The three sizes share one base address and differ by suffix: "_s", "_m", and none for the last.
// The embed code in the textarea is escaped, so it is text on the page and not a fourth picture.
// The index must be valid for the album, as FindDemoPicture reports it.
std::string DemoZoom(const DemoOwner& owner, const DemoAlbum& album, int index) {
  const DemoPicture& p = album.pictures[index];
  std::string base = "http://pic.yupoo.emu/" + owner.user + "/" + p.id;
  return "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n<title>" +
         p.title + " - 又拍网</title>\n</head>\n<body>\n<div id=\"Logo\"><img src=\"http://v.yupoo.emu/images/logo.png\" alt=\"又拍\" /></div>\n"
         "<ul class=\"Sizes\">\n<li><strong>小图</strong></li><li><img src=\"" + base + "_s.jpg\" alt=\"\" /></li>\n"
         "<li><strong>中图</strong></li><li><img src=\"" + base + "_m.jpg\" alt=\"\" /></li>\n"
         "<li><strong>自定义</strong></li><li><img src=\"" + base + ".jpg\" alt=\"" + p.title + "\" /></li>\n"
         "<li><h5>外链代码</h5></li>\n<li><textarea>&lt;img src=\"" + base + ".jpg\" /&gt;</textarea></li>\n</ul>\n</body></html>\n";
}

// Leaves the page empty on any miss (user, album, page number or picture), so that one place below
// turns them all into a 404. Only an Unknown request is declined.
bool ServeDemoVip(const SiteVip& site, const RequestVip& r, httplib::Response& res) {
  if (r.kind == RequestVip::Kind::Unknown) return false;
  const DemoOwner* owner = FindDemoOwner(r.user);
  std::string page;
  if (owner && r.kind == RequestVip::Kind::Index) {
    page = DemoIndex(site, *owner);
  } else if (owner && r.kind == RequestVip::Kind::Thumbnails) {
    const DemoAlbum* album = FindDemoAlbum(*owner, r.id);
    // The same rounding as in DemoThumbnails. A missing or empty album has 0 pages, so even page 1
    // is refused.
    int pages = album ? static_cast<int>((album->pictures.size() + kDemoThumbnailsPerPage - 1) / kDemoThumbnailsPerPage) : 0;
    if (album && r.page >= 1 && r.page <= pages) page = DemoThumbnails(*owner, *album, r.page);
  } else if (owner && r.kind == RequestVip::Kind::Zoom) {
    int index = 0;
    const DemoAlbum* album = FindDemoPicture(*owner, r.id, &index);
    if (album) page = DemoZoom(*owner, *album, index);
  }
  if (page.empty())
    SetPage(res, GbkToUtf8("<html><head><title>页面不存在 - 又拍网</title></head><body>404</body></html>\n"), kUtf8Html, 404);
  else
    SetPage(res, GbkToUtf8(page), kUtf8Html);
  return true;
}

}  // namespace

std::vector<PageHandler> ServiceVip(DataSet set, const ServiceConfig& hosts) {
  SiteVip site{set, hosts.vipHost, hosts.vipAlbumHost};
  // The handler keeps its own copy of the site, so it does not depend on the hosts argument after
  // this call. The data set is fixed when the handler is made.
  return {[site](const SeenRequest& request, httplib::Response& response) {
    if (request.host != site.host && request.host != site.albumHost) return false;
    RequestVip r = ParseVip(request.target);
    return site.set == DataSet::Fixtures ? ServeFixtureVip(r, response) : ServeDemoVip(site, r, response);
  }};
}

}  // namespace moque::emulator
