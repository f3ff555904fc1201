// A gallery site shaped like those of today, for the site recipes: a paged album grid per
// user, album pages whose lazy thumbnails (data-src) link to the full-size pictures, a
// collections page whose data is embedded JSON with "load more" paging, and absolute
// scheme-relative addresses ("//host/path", as sites served over https write them). UTF-8
// pages; the pictures are small real PNG files.
#include <httplib.h>

#include <cstdint>

#include "emu_pages.h"
#include "emu_site.h"
#include "service_emulator.h"
#include "text/text_ops.h"

namespace moque::emulator {

namespace {

// Page numbers start at 1 in this file: four public albums give ?page=1 and ?page=2.
constexpr int kAlbumsPerPage = 2;
constexpr int kPicturesPerPage = 8;
// Counts items, and each album supplies one item per collection. Four public albums give pages of
// three and one; three albums fit on one page without a "load more" link.
constexpr int kItemsPerCollectionPage = 3;
// Fills src of the lazy thumbnails, so the real thumbnail address stands only in data-src.
constexpr const char* kPixel = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";

// Leaves body open. Pager closes it for the grid and album pages, while the collection pages write
// the closing tags themselves. The result is still GBK and must pass through GbkToUtf8 before it
// is served.
std::string Head(const std::string& title) {
  return "<!doctype html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
         "content=\"width=device-width, initial-scale=1\">\n<title>" + title +
         " · Gallery</title>\n</head>\n<body>\n<header class=\"site-header\"><a href=\"/\">Gallery</a></header>\n";
}

// Each empty argument drops its link, so a single-page listing gets an empty nav. It also ends the
// document, so nothing may be appended after it.
std::string Pager(const std::string& previous, const std::string& next) {
  std::string out = "<nav class=\"pager\">";
  if (!previous.empty()) out += "<a class=\"pager__prev\" rel=\"prev\" href=\"" + previous + "\">上一页</a>";
  if (!next.empty()) out += "<a class=\"pager__next\" rel=\"next\" href=\"" + next + "\">下一页</a>";
  return out + "</nav>\n</body>\n</html>\n";
}

// Returns pointers into owner.albums, so the owner must outlive the list and its albums must not
// be moved meanwhile. The static data behind DemoOwners meets this.
std::vector<const DemoAlbum*> PublicAlbums(const DemoOwner& owner) {
  std::vector<const DemoAlbum*> albums;
  for (const DemoAlbum& album : owner.albums)
    if (!album.locked) albums.push_back(&album);
  return albums;
}

void AddAlbumGrid(const DemoOwner& owner, const std::string& host, std::map<std::string, std::string>& pages) {
  const std::vector<const DemoAlbum*> albums = PublicAlbums(owner);
  const int count = static_cast<int>(albums.size());
  const std::string base = "/u/" + owner.user + "/albums";
  for (int first = 0, page = 1; first < count; first += kAlbumsPerPage, ++page) {
    std::string text = Head(owner.nickname + " 的相册") + "<main class=\"album-grid\">\n";
    for (int a = first; a < count && a < first + kAlbumsPerPage; ++a) {
      const DemoAlbum& album = *albums[a];
      // The cover is the first picture of the album, so front() requires every unlocked album to
      // hold at least one picture.
      text += "<article class=\"album-card\">\n  <a class=\"album-card__link\" href=\"//" + host + "/album/" + album.id +
              "\">\n    <img class=\"album-card__cover lazy\" src=\"" + kPixel + "\" data-src=\"//img." + host +
              "/thumb/" + album.pictures.front().id + ".png\" alt=\"\">\n    <h3 class=\"album-card__title\">" +
              album.name + "</h3>\n  </a>\n  <span class=\"album-card__count\">" +
              std::to_string(album.pictures.size()) + "</span> 张\n</article>\n";
    }
    text += "</main>\n";
    // With four albums, page 1 sees 0 + 2 < 4 and links to ?page=2; page 2 sees 2 + 2 < 4 fail and
    // gets no next link.
    const std::string next = first + kAlbumsPerPage < count ? base + "?page=" + std::to_string(page + 1) : "";
    text += Pager(page > 1 ? base + "?page=" + std::to_string(page - 1) : "", next);
    pages[base + "?page=" + std::to_string(page)] = GbkToUtf8(text);
    // The first grid page is stored twice, under the bare address and under ?page=1, because the
    // previous link of page 2 uses the numbered form.
    if (page == 1) pages[base] = GbkToUtf8(text);
  }
}

void AddAlbumPages(const DemoOwner& owner, const std::string& host, std::map<std::string, std::string>& pages) {
  for (const DemoAlbum* album : PublicAlbums(owner)) {
    const int count = static_cast<int>(album->pictures.size());
    const std::string base = "/album/" + album->id;
    for (int first = 0, page = 1; first < count; first += kPicturesPerPage, ++page) {
      std::string text = Head(album->name + " - " + owner.nickname) + "<h1 class=\"album-title\">" + album->name +
                         "</h1>\n<section class=\"photo-grid\">\n";
      for (int k = first; k < count && k < first + kPicturesPerPage; ++k) {
        const DemoPicture& picture = album->pictures[k];
        // The link points to /full/ and data-src to /thumb/ with the same picture id, both on the
        // img. host that PictureSite answers. An empty title leaves alt and the caption empty.
        text += "<figure class=\"photo\">\n  <a class=\"photo__link\" href=\"//img." + host + "/full/" + picture.id +
                ".png\">\n    <img class=\"lazy\" src=\"" + kPixel + "\" data-src=\"//img." + host + "/thumb/" +
                picture.id + ".png\" alt=\"" + picture.title + "\" width=\"240\" height=\"180\">\n  </a>\n" +
                "  <figcaption>" + picture.title + "</figcaption>\n</figure>\n";
      }
      text += "</section>\n";
      const std::string next = first + kPicturesPerPage < count ? base + "?page=" + std::to_string(page + 1) : "";
      text += Pager(page > 1 ? base + "?page=" + std::to_string(page - 1) : "", next);
      pages[page == 1 ? base : base + "?page=" + std::to_string(page)] = GbkToUtf8(text);
    }
  }
}

// Two collections per owner: the first picture of every album, and the last one.
void AddCollections(const DemoOwner& owner, const std::string& host, std::map<std::string, std::string>& pages) {
  const std::vector<const DemoAlbum*> albums = PublicAlbums(owner);
  // The order matters: position 0 takes the first picture of every album below and the other
  // position the last. The first string becomes part of the id and address, the second is the
  // title.
  const std::vector<std::pair<std::string, std::string>> collections = {{"first", "精选"}, {"last", "最爱"}};
  std::string data = "{\"user\":\"" + owner.user + "\",\"collections\":[";
  for (size_t c = 0; c < collections.size(); ++c) {
    const std::string id = owner.user + "-" + collections[c].first;
    // The data string grows across both rounds, with a comma only before the second entry. The
    // photo count equals the album count because each album contributes exactly one picture.
    data += std::string(c > 0 ? "," : "") + "{\"id\":\"" + id + "\",\"title\":\"" + collections[c].second +
            "\",\"photoCount\":" + std::to_string(albums.size()) + ",\"href\":\"//" + host + "/collections/" +
            id + "\"}";
    std::vector<const DemoPicture*> items;
    for (const DemoAlbum* album : albums) items.push_back(c == 0 ? &album->pictures.front() : &album->pictures.back());
    const int count = static_cast<int>(items.size());
    // The cursor is an item offset, not a page number: with four items the second page starts at 3
    // and is filed under ?cursor=3.
    for (int first = 0; first < count; first += kItemsPerCollectionPage) {
      std::string text = Head(collections[c].second) + "<ul class=\"collection\">\n";
      for (int k = first; k < count && k < first + kItemsPerCollectionPage; ++k)
        text += "<li class=\"item\" data-full=\"//img." + host + "/full/" + items[k]->id + ".png\"><img loading=\"lazy\" "
                "src=\"//img." + host + "/thumb/" + items[k]->id + ".png\"><span class=\"caption\">" + items[k]->title +
                "</span></li>\n";
      text += "</ul>\n";
      const int after = first + kItemsPerCollectionPage;
      // The href holds only a query, so a browser resolves it against the current path and
      // replaces any earlier cursor.
      if (after < count) text += "<a class=\"load-more\" href=\"?cursor=" + std::to_string(after) + "\">加载更多</a>\n";
      text += "</body>\n</html>\n";
      const std::string target = "/collections/" + id;
      pages[first == 0 ? target : target + "?cursor=" + std::to_string(first)] = GbkToUtf8(text);
    }
  }
  data += "]}";
  // The body has just an empty div; the collection list exists only in the JSON script, so a
  // reader has to parse that to find the collections.
  pages["/u/" + owner.user + "/collections"] =
      GbkToUtf8(Head(owner.nickname + " 的收藏") + "<div id=\"app\"></div>\n<script id=\"page-data\" "
                "type=\"application/json\">" + data + "</script>\n</body>\n</html>\n");
}

// Bitwise CRC-32 as PNG uses it, without a lookup table. It serves both as the chunk checksum and
// as the source of each picture's colour.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers with the highest byte first: 13 becomes the bytes 00 00 00 0D.
std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// The length counts the data alone, while the checksum covers type and data together; readers
// reject a chunk that mixes these up.
std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A one-colour PNG, the colour taken from the path; zlib with one stored block.
std::string SmallPng(const std::string& path, int width, int height) {
  // The colour depends on nothing but the path, so repeated requests for one address return
  // identical bytes.
  const uint32_t seed = Crc32(path);
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // Every PNG row starts with a filter byte, here 0 for unfiltered. Without it a decoder would
    // take the first colour byte as the filter type.
    raw += '\0';
    for (int x = 0; x < width; ++x) raw += {static_cast<char>(seed), static_cast<char>(seed >> 8), static_cast<char>(seed >> 16)};
  }
  // Adler-32 over the uncompressed rows, which the zlib stream must end with.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so raw may not exceed 65535 bytes. The larger size used
  // here, 32 by 24, needs 24 * (1 + 96) = 2328.
  const uint16_t length = static_cast<uint16_t>(raw.size());
  // Two zlib header bytes, a flag byte for a final stored block, then the length and its
  // complement, low byte first: 2328 is 0x0918 and gives 18 09 E7 F6.
  std::string zlib = {'\x78', '\x01', '\x01', static_cast<char>(length), static_cast<char>(length >> 8),
                      static_cast<char>(~length), static_cast<char>(~length >> 8)};
  zlib += raw + BigEndian((b << 16) | a);
  // After the two sizes come bit depth 8, colour type 2 for RGB, and zeros for compression, filter
  // and interlace. The three bytes per pixel written above depend on this type.
  const std::string header = BigEndian(static_cast<uint32_t>(width)) + BigEndian(static_cast<uint32_t>(height)) +
                             std::string{'\x08', '\x02', '\0', '\0', '\0'};
  return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

// The handler returns false for a different host, leaving the request unanswered, and true once it
// has set a response. It captures the host by value because the caller passes a temporary string.
PageHandler PictureSite(const std::string& host) {
  return [host](const SeenRequest& request, httplib::Response& response) {
    if (request.host != host) return false;
    const std::string path = TargetPath(SiteTarget(request.target));
    const bool full = StartsWith(path, "/full/");
    // Ids are not checked against the demo data: any .png path below these two folders gets a
    // picture, 32 by 24 for /full/ and 8 by 6 for /thumb/.
    if ((full || StartsWith(path, "/thumb/")) && EndsWith(path, ".png")) {
      SetPage(response, full ? SmallPng(path, 32, 24) : SmallPng(path, 8, 6), "image/png");
      return true;
    }
    SetNotFound(response);
    return true;
  };
}

}  // namespace

// Both parameters are ignored, so every data set gets the same generated site under a fixed host
// name. Two handlers are returned, one for the pages and one for the img. host.
std::vector<PageHandler> ServiceGallery(DataSet /*set*/, const ServiceConfig& /*hosts*/) {
  const std::string host = "gallery.emu";
  std::map<std::string, std::string> pages;
  for (const DemoOwner& owner : DemoOwners()) {
    AddAlbumGrid(owner, host, pages);
    AddAlbumPages(owner, host, pages);
    AddCollections(owner, host, pages);
  }
  return {BuiltSite(host, kUtf8Html, std::move(pages),
                    GbkToUtf8(Head("找不到页面") + "<main class=\"not-found\">找不到页面</main>\n</body>\n</html>\n")),
          PictureSite("img." + host)};
}

}  // namespace moque::emulator
