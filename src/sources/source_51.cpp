// 51 albums: an album page in one of two layouts (a data file in a JSON-like notation, or
// numbered HTML catalogue pages), and a getdata interface that lists an album's pictures
// page by page. Pages are GBK as received; names and titles come as \u escapes.
#include "sources/source_51.h"

#include "state/page_fetcher.h"
#include "state/service_config.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string Home51(const ServiceConfig& services) { return "http://" + services.home51; }

std::string AlbumListAddress(const ServiceConfig& services, const std::string& user) {
  return Home51(services) + "/" + user + "/photo/";
}

std::string PictureDataAddress(const ReadContext& c, const std::string& albumId, const std::string& page) {
  return Home51(c.services) + "/?u=" + c.user + "&c=photo&a=getdata&gid=" + albumId + "&total=0&page=" + page;
}

void ReadNewerLayout(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  const std::string path = TextBetween(firstPage, "__data_file__\" src=\"", "\" ");
  const std::string data = TextBetween(c.pages.RequestText(Home51(c.services) + path), "window.modData", "_putpass");
  const std::vector<std::string> entries = SplitText(data, "{\"i");
  // The text before the first entry is the user block, never an album.
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    const std::string name = DecodeUnicodeEscapes(TextBetween(entry, "ame\":\"", "\",\""));
    const std::string address = TextBetween(entry, "\\/group\\/", "\",");
    sink.AddAlbum(name, TextBetween(entry, "count\":\"", "\""), address);
  }
}

void ReadOlderLayout(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  const std::string total = TextBetween(firstPage, "pagination_txt\">共", "个");
  std::string catalogue = TextBetween(firstPage, "photo_catalog_list", "</table>");
  // The last catalogue page ends with the entry of the user's MTV page; a service that never
  // shows it must not keep the reading going.
  PageWalk walk(c);
  std::string previous = firstPage;
  int k = 1;
  while (FindText(catalogue, "mtv\">我的MTV") == -1) {
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string page =
        c.pages.RequestText(Home51(c.services) + "/" + c.user + "/photo/index/" + NumberToText(k) + "/" + total);
    if (!walk.Accept(previous, page)) break;
    const std::string added = TextBetween(page, "photo_catalog_list", "></tr></table>");
    if (added.empty()) {
      c.log("第" + NumberToText(k) + "页没有目录，不再翻页...");
      break;
    }
    catalogue += added;
    previous = std::move(page);
  }

  // The first piece is the catalogue's head and the last the MTV entry: neither is an album.
  // When the walk was cut short there is no MTV entry, and the last piece is an album too.
  const std::vector<std::string> entries = SplitText(catalogue, "<div class=");
  const size_t end = FindText(catalogue, "mtv\">我的MTV") == -1 ? entries.size() : entries.size() - 1;
  for (size_t i = 1; i < end; ++i) {
    const std::string& entry = entries[i];
    const std::string address = TextBetween(entry, "/group/", "\"");
    // The name is the text of the second link to the album, which lies before the count's "张".
    const std::string linkText = TextBetween(entry, address + "\">", "张");
    const std::string name = TextBetween(linkText, address + "\">", "<");
    sink.AddAlbum(name, TextBetween(entry, "p>(共", "张"), address);
  }
}

}  // namespace

void ReadAlbumList51(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  sink.SetOwnerName(DecodeUnicodeEscapes(TextBetween(firstPage, "nickname\":\"", "\",\"")));
  if (FindText(firstPage, "__data_file__\" src=") > 0)
    ReadNewerLayout(c, firstPage, sink);
  else
    ReadOlderLayout(c, firstPage, sink);
}

// The album's address is its id; the reader fetches the picture data itself.
void ReadPhotoList51(const ReadContext& c, const std::string& /*firstPage*/, const std::string& albumAddress,
                     const std::string& albumName, ReadSink& sink) {
  std::string page = c.pages.RequestText(PictureDataAddress(c, albumAddress, "0"));
  if (TextBetween(page, "\"_putpass\":\"", "\",\"") == "1") {
    c.log("相册有密码无法下载!");
    return;
  }
  // The cut runs on past the value's closing quote; TextToInt reads the leading digits.
  const int pages = TextToInt(TextBetween(page, "pages\":\"", "\":\""));

  // Page 0 and page 1 may well be the same list; from page 2 on, a page that repeats the one
  // before it means the service ignores the page number, so the walk ends there.
  PageWalk walk(c);
  std::string previous;
  for (int p = 1; p <= pages; ++p) {
    // A sync that has seen enough known pictures asks for no further page.
    if (p > 1 && c.enough && c.enough()) break;
    page = c.pages.RequestText(PictureDataAddress(c, albumAddress, NumberToText(p)));
    if (p > 1 && !walk.Accept(previous, page)) break;
    previous = page;
    const std::vector<std::string> entries = SplitText(TextBetween(page, "_putpass", "album_photo_num"), "{\"id\":\"");
    for (size_t j = 1; j < entries.size(); ++j) {
      const std::string& entry = entries[j];
      const std::string address = ReplaceSubtext(TextBetween(entry, "big\":\"", "\","), "\\", "", true);
      const std::string title = TextBetween(entry, "\"title\":\"", "\",");
      sink.AddPhoto(title.empty() ? std::string("暂无") : DecodeUnicodeEscapes(title), albumName, address);
    }
    sink.Progress(static_cast<int>(static_cast<long long>(p) * 100 / pages));
  }
  sink.Progress(0);
}

const SourceDescriptor& Source51() {
  static const SourceDescriptor source{
      .key = "51",
      .displayName = "51相册",
      .albumListAddress = AlbumListAddress,
      .albumListForm = PageForm::kText,
      .ownerPageAddress = AlbumListAddress,
      .photoListAddress = {},
      .readAlbums = ReadAlbumList51,
      .readPhotos = ReadPhotoList51,
  };
  return source;
}

}  // namespace moque
