// Picasa web albums: the user's album page and one page per album, UTF-8.
#include <httplib.h>

#include "emu_pages.h"
#include "emu_site.h"
#include "service_emulator.h"
#include "text/text_ops.h"

namespace moque::emulator {

namespace {

// The album page lists its albums in a script whose values write "/" as "\x2F".
std::string AlbumListPage(const DemoOwner& owner, const std::string& host) {
  std::string page = "<html>\n<head>\n<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                     "<title>Picasa 网络相册 - " + owner.nickname + "</title>\n</head>\n<body>\n"
                     "<script type=\"text/javascript\">\nvar lhid_secrethistory = '';\nvar _albums = [\n";
  // Counts listed albums only, since the locked ones are skipped before the increment. Each album
  // is one day later than the one before: the first gets 1230000000 + 86400 = 1230086400.
  int day = 0;
  for (const DemoAlbum& album : owner.albums) {
    if (album.locked) continue;  // private albums are not listed
    // The listed id is the album id with 57 in front, so 1001 appears as 571001, while the address
    // keeps the plain id that DemoSite uses as its key.
    page += "{id:'57" + album.id + "',title:'" + album.name + "',count:" + std::to_string(album.pictures.size()) +
            ",access:'public',url:'http:\\x2F\\x2F" + host + "\\x2F" + owner.user + "\\x2F" + album.id +
            "',upload_secs:" + std::to_string(1230000000 + ++day * 86400) + "},\n";
  }
  page += "];\npwa.albumList(_albums);\n</script>\n</body>\n</html>\n";
  return GbkToUtf8(page);
}

// Puts all pictures of the album on one page, with no paging, inside a script that assigns them to
// _feedPhotos.
std::string AlbumPage(const DemoOwner& owner, const DemoAlbum& album, const std::string& host) {
  std::string page = "<html>\n<head>\n<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                     "<title>" + album.name + " - Picasa 网络相册</title>\n</head>\n<body>\n"
                     "<div id='lhid_content'></div>\n<script type=\"text/javascript\">\n"
                     "_feedPhotos = {\"feed\":{\"entry\":[\n";
  for (const DemoPicture& picture : album.pictures) {
    // Each entry carries two addresses: an API link on the site's own host and the picture file on
    // a separate one. Height and width are the same constants for every picture, and an empty
    // title gives an empty description.
    page += "{\"id\":\"" + picture.id + "\",\"link\":[{\"rel\":\"self\",\"type\":\"application/atom+xml\",\"href\":\"http://" +
            host + "/data/entry/api/user/" + owner.user + "/photoid/" + picture.id +
            "\"}],\"media\":{\"content\":[{\"url\":\"http://lh3.ggpht.emu/" + owner.user + "/" + album.id + "/IMG_" +
            picture.id + ".JPG\",\"height\":768,\"width\":1024}],\"description\":\"" + picture.title +
            "\",\"keywords\":\"\"}},\n";
  }
  // Closes the entry list, the feed and the outer object. The last entry keeps its comma, which a
  // script accepts but a strict JSON parser refuses.
  page += "]}};\n</script>\n</body>\n</html>\n";
  return GbkToUtf8(page);
}

PageHandler DemoSite(const std::string& host) {
  std::map<std::string, std::string> pages;
  for (const DemoOwner& owner : DemoOwners()) {
    // The query string is part of the key, in the same form as the fixture table of ServiceGoogle.
    pages["/" + owner.user + "?showall=true"] = AlbumListPage(owner, host);
    // Applies the same locked filter as AlbumListPage, so each address in the list has a page and
    // a locked album has neither.
    for (const DemoAlbum& album : owner.albums)
      if (!album.locked) pages["/" + owner.user + "/" + album.id] = AlbumPage(owner, album, host);
  }
  return BuiltSite(host, kUtf8Html, std::move(pages),
                   GbkToUtf8("<html><head><title>找不到网页</title></head><body>找不到该用户。</body></html>\n"));
}

}  // namespace

// The demo set is generated in memory; any other set maps request targets to stored files.
std::vector<PageHandler> ServiceGoogle(DataSet set, const ServiceConfig& hosts) {
  const std::string& host = hosts.googleHost;
  if (set == DataSet::Demo) return {DemoSite(host)};
  return {FixtureSite(host, kUtf8Html,
                      {
                          {"/kaixin?showall=true", "google/kaixin.html"},
                          {"/kaixin/Beijing2008", "google/kaixin_Beijing2008.html"},
                          {"/kaixin/XiHu", "google/kaixin_XiHu.html"},
                          {"/kaixin/Family", "google/kaixin_Family.html"},
                          {"/kaixin/Empty", "google/kaixin_Empty.html"},
                      },
                      "google/not_found.html")};
}

}  // namespace moque::emulator
