// The 51 album service: album pages in two layouts (a data file in a JSON-like notation, or
// numbered HTML catalogue pages) and the getdata interface that lists an album's pictures
// page by page. GBK throughout; names and titles travel as \u escapes in the JSON parts.
#include <httplib.h>

#include <cstdlib>

#include "emu_pages.h"
#include "service_emulator.h"

namespace moque::emulator {
namespace {

// Answers requests on one host by sorting the target into a Request51 and passing that to the
// fixture or the demo side. Parse51 looks at the shape of the target alone; whether the user, page
// or album exists is settled by the serving function. In the demo, the first owner has an album
// page that points to a data file, while the others have catalogue pages that list the albums
// directly. Both layouts share the getdata answer for an album's pictures. Other hosts and unknown
// paths give false, with the response left untouched.
constexpr int kDemoPicturesPerPage = 5;
constexpr size_t kDemoAlbumsPerCatalogPage = 2;
// Appears just in the addresses written into the demo pages; the handler compares requests with
// hosts.home51 instead.
const char* const kPictureHost = "pic.51.emu";

// The parts of a 51 request path: "/<user>/photo/", "/<user>/photo/index/<k>/<total>",
// "/data/photo/<user>/albums.js", or the getdata interface "/?u=...&a=getdata".
struct Request51 {
  // Starts as Unknown, so a target that fits no pattern in Parse51 needs no branch of its own.
  // Fields that a kind does not use stay empty.
  enum class Kind { Unknown, AlbumPage, CatalogPage, DataFile, PictureData } kind = Kind::Unknown;
  std::string user;
  std::string page;  // catalogue page number or getdata page
  std::string gid;
};

std::vector<std::string> PathSegments(const std::string& path) {
  std::vector<std::string> segments;
  size_t pos = 1;
  // The <= keeps an empty last segment after a closing slash: "/u/photo/" gives "u", "photo" and
  // "", while "/u/photo" gives two segments. Parse51 relies on this to tell the album page by its
  // third, empty segment.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    segments.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return segments;
}

Request51 Parse51(const std::string& target) {
  Request51 r;
  std::string path = TargetPath(target);
  // Comes before the path is split, because the interface shares the path "/" and differs by its
  // query alone.
  if (path == "/" && QueryValue(target, "a") == "getdata") {
    r.kind = Request51::Kind::PictureData;
    r.user = QueryValue(target, "u");
    r.gid = QueryValue(target, "gid");
    r.page = QueryValue(target, "page");
    return r;
  }
  std::vector<std::string> s = PathSegments(path);
  if (s.size() == 3 && s[1] == "photo" && s[2].empty()) {
    r.kind = Request51::Kind::AlbumPage;
    r.user = s[0];
  } else if (s.size() == 5 && s[1] == "photo" && s[2] == "index") {
    r.kind = Request51::Kind::CatalogPage;
    r.user = s[0];
    // For "/u/photo/index/2/3" this is "2"; the total in the fifth segment is required but not
    // used.
    r.page = s[3];
  } else if (s.size() == 4 && s[0] == "data" && s[1] == "photo" && s[3] == "albums.js") {
    r.kind = Request51::Kind::DataFile;
    r.user = s[2];
  }
  return r;
}

bool ServeFixture51(const Request51& r, httplib::Response& res) {
  using Kind = Request51::Kind;
  // The user name must always pass, but page and gid may be empty, since an album page or data
  // file request has neither. The result guards the file reads below, because these parts go
  // straight into file names.
  bool safe = SafeFixtureName(r.user) && (r.page.empty() || SafeFixtureName(r.page)) &&
              (r.gid.empty() || SafeFixtureName(r.gid));
  auto serve = [&res, safe](const std::string& file, const std::string& fallback, const char* type) {
    if (safe && !ReadFixture(file).empty())
      SetFixture(res, file, type);
    else
      SetPage(res, ReadFixture(fallback), type, 404);
  };
  switch (r.kind) {
    case Kind::AlbumPage:
      serve("51/" + r.user + "/photo.html", "51/no_user.html", kGbkHtml);
      return true;
    case Kind::CatalogPage:
      serve("51/" + r.user + "/index_" + r.page + ".html", "51/no_user.html", kGbkHtml);
      return true;
    case Kind::DataFile:
      serve("51/" + r.user + "/albums.js", "51/no_user.html", kGbkScript);
      return true;
    case Kind::PictureData: {
      std::string file = "51/" + r.user + "/data_" + r.gid + "_" + r.page + ".js";
      // An album without a fixture gets the no_data.js answer through SetFixture, not the 404
      // fallback of the other kinds. The safe test comes first, so an unsuitable name is never
      // read.
      SetFixture(res, !safe || ReadFixture(file).empty() ? "51/no_data.js" : file, kGbkHtml);
      return true;
    }
    case Kind::Unknown:
      return false;
  }
  return false;
}

// ---- demo pages, built from the shared demo content ----

std::string DemoHead(const DemoOwner& owner) {
  // Leaves the script element open, so each caller has to go on with "</script>". The nickname is
  // plain text in the title but escaped inside PAGE_CONFIG.
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n<html><head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n<title>" +
         owner.nickname + "的相册 - 51.com</title>\n<script type=\"text/javascript\">\nvar PAGE_CONFIG = {\"uid\":\"" +
         owner.user + "\",\"nickname\":\"" + JsonUnicodeEscape(owner.nickname) + "\",\"sex\":\"1\",\"level\":\"12\"};\n";
}

std::string DemoNewerAlbumPage(const DemoOwner& owner) {
  // Holds no albums itself. The src path has the four segments that Parse51 takes for a DataFile
  // request, so the two must change together.
  return DemoHead(owner) + "</script>\n<script type=\"text/javascript\" id=\"__data_file__\" src=\"/data/photo/" +
         owner.user + "/albums.js?v=20100305\" charset=\"gbk\"></script>\n</head>\n<body>\n<div id=\"album_list\">" +
         "正在载入相册...</div>\n</body></html>\n";
}

std::string DemoDataFile(const DemoOwner& owner) {
  std::string text = "/* album list */\nwindow.modData = {\"user\":{\"uid\":\"" + owner.user + "\",\"ucount\":\"" +
                     std::to_string(owner.albums.size()) + "\"},\"albums\":[";
  for (size_t i = 0; i < owner.albums.size(); ++i) {
    const DemoAlbum& a = owner.albums[i];
    // Count and lock are written as quoted strings, not numbers, and the slashes in addresses as
    // \/, which JSON reads as a plain slash.
    text += std::string(i ? "," : "") + "{\"id\":\"" + a.id + "\",\"name\":\"" + JsonUnicodeEscape(a.name) +
            "\",\"cover\":\"http:\\/\\/" + kPictureHost + "\\/" + owner.user + "\\/" + a.id +
            "\\/cover.jpg\",\"url\":\"http:\\/\\/home.51.emu\\/" + owner.user + "\\/photo\\/group\\/" + a.id +
            "\",\"count\":\"" + std::to_string(a.pictures.size()) + "\",\"lock\":\"" + (a.locked ? "1" : "0") + "\"}";
  }
  return text + "],\"_putpass\":\"0\"};\n";
}

std::string DemoCatalogEntry(const DemoOwner& owner, const DemoAlbum& a) {
  std::string link = "/" + owner.user + "/photo/group/" + a.id;
  return "<div class=\"album_item\"><a href=\"" + link + "\"><img src=\"http://" + kPictureHost + "/" + owner.user +
         "/" + a.id + "/cover.jpg\" width=\"120\" /></a>\n<p class=\"name\"><a href=\"" + link + "\">" + a.name +
         "</a></p><p>(共" + std::to_string(a.pictures.size()) + "张)</p></div>\n";
}

std::string DemoCatalogPage(const DemoOwner& owner, size_t page) {
  // Rounds up: 3 albums at 2 a page give (3 + 1) / 2 = 2 pages. The page number counts from 1 and
  // must not be 0, because page - 1 is unsigned here and would wrap; ServeDemo51 ensures this.
  size_t pages = (owner.albums.size() + kDemoAlbumsPerCatalogPage - 1) / kDemoAlbumsPerCatalogPage;
  std::string text = DemoHead(owner) + "</script>\n</head>\n<body>\n<div class=\"pagination\"><span class=\"pagination_txt\">共" +
                     std::to_string(owner.albums.size()) + "个相册</span></div>\n<table class=\"photo_catalog_list\"><tr><td>\n";
  for (size_t i = (page - 1) * kDemoAlbumsPerCatalogPage;
       i < owner.albums.size() && i < page * kDemoAlbumsPerCatalogPage; ++i)
    text += DemoCatalogEntry(owner, owner.albums[i]);
  // With >= the extra entry, which is no album, also appears on a page past the last one, and on
  // page 1 of an owner without albums, where pages is 0.
  if (page >= pages)
    text += "<div class=\"album_item\"><a href=\"/" + owner.user + "/mtv/\" class=\"mtv\">我的MTV</a></div>\n";
  return text + "</td></tr></table>\n</body></html>\n";
}

std::string DemoPictureData(const DemoOwner& owner, const DemoAlbum& a, int page) {
  int count = static_cast<int>(a.pictures.size());
  int pages = (count + kDemoPicturesPerPage - 1) / kDemoPicturesPerPage;
  // A locked album reports 0 pages and an empty data list, but its total still gives the real
  // count.
  std::string text = "{\"_putpass\":\"" + std::string(a.locked ? "1" : "0") + "\",\"pages\":\"" +
                     std::to_string(a.locked ? 0 : pages) + "\",\"total\":\"" + std::to_string(count) + "\",\"data\":[";
  // Page 3 of 12 pictures starts at 2 * 5 = 10 and lists two. A page below 1, which is also what
  // atoi makes of an empty or non-numeric value, gives the first page.
  int first = (page < 1 ? 0 : page - 1) * kDemoPicturesPerPage;
  for (int i = first; !a.locked && i < count && i < first + kDemoPicturesPerPage; ++i) {
    const DemoPicture& p = a.pictures[i];
    std::string base = "http:\\/\\/" + std::string(kPictureHost) + "\\/" + owner.user + "\\/" + a.id + "\\/" + p.id;
    // The comma depends on i > first, not on i, because a later page starts at 5 or more and must
    // not open with a comma.
    text += std::string(i > first ? "," : "") + "{\"id\":\"" + p.id + "\",\"title\":\"" + JsonUnicodeEscape(p.title) +
            "\",\"big\":\"" + base + "_big.jpg\",\"small\":\"" + base + "_s.jpg\"}";
  }
  return text + "],\"album_photo_num\":\"" + std::to_string(count) + "\"}";
}

bool ServeDemo51(const Request51& r, httplib::Response& res) {
  using Kind = Request51::Kind;
  if (r.kind == Kind::Unknown) return false;
  // Has to point into DemoOwners() itself, because newer is decided by comparing addresses and a
  // copy would never be equal.
  const DemoOwner* owner = FindDemoOwner(r.user);
  // The main demo user shows the newer layout, the others the older one.
  bool newer = owner && owner == &DemoOwners().front();
  switch (r.kind) {
    case Kind::AlbumPage:
      if (owner) SetPage(res, newer ? DemoNewerAlbumPage(*owner) : DemoCatalogPage(*owner, 1), kGbkHtml);
      break;
    case Kind::CatalogPage: {
      int page = std::atoi(r.page.c_str());
      // A page that is no number becomes 0 and is refused here, which also keeps the cast to
      // size_t from wrapping.
      if (owner && !newer && page >= 1) SetPage(res, DemoCatalogPage(*owner, static_cast<size_t>(page)), kGbkHtml);
      break;
    }
    case Kind::DataFile:
      if (owner && newer) SetPage(res, DemoDataFile(*owner), kGbkScript);
      break;
    case Kind::PictureData: {
      const DemoAlbum* album = owner ? FindDemoAlbum(*owner, r.gid) : nullptr;
      if (album) SetPage(res, DemoPictureData(*owner, *album, std::atoi(r.page.c_str())), kGbkHtml);
      break;
    }
    case Kind::Unknown:
      break;
  }
  // httplib starts a response with status -1, so that value means no case above has set a page.
  // One 404 thus covers an unknown user, an unknown album and a page that belongs to the other
  // layout. This needs SetPage to set a status.
  if (res.status == -1) SetPage(res, "<html><body>用户不存在或已被删除</body></html>\n", kGbkHtml, 404);
  return true;
}

}  // namespace

std::vector<PageHandler> Service51(DataSet set, const ServiceConfig& hosts) {
  // Copied so that the handler can outlive the configuration, which is passed by reference.
  std::string host = hosts.home51;
  return {[set, host](const SeenRequest& request, httplib::Response& response) {
    if (request.host != host) return false;
    Request51 r = Parse51(request.target);
    return set == DataSet::Fixtures ? ServeFixture51(r, response) : ServeDemo51(r, response);
  }};
}

}  // namespace moque::emulator
