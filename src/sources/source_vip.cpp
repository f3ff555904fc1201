// Yupoo VIP albums from the service's HTML pages: the album index, the album's thumbnail
// pages followed by their next-page links, and one zoom page per picture. UTF-8 pages,
// converted before they are cut.
#include "sources/source_vip.h"

#include "state/page_fetcher.h"
#include "state/service_config.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string AlbumIndexAddress(const ServiceConfig& services, const std::string& user) {
  return "http://" + services.vipHost + "/photos/" + user + "/albums/";
}

}  // namespace

// The first page is the album index as received (UTF-8).
void ReadAlbumListVip(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  const std::string page = Utf8ToAnsi(firstPage);
  sink.SetOwnerName(TextBetween(page, "<title>", "的"));

  const std::vector<std::string> blocks = SplitText(page, "<div class=\"Sets\">");
  for (size_t i = 1; i < blocks.size(); ++i) {
    const std::string& block = blocks[i];
    sink.AddAlbum(TextBetween(block, "title=\"", "\">"), TextBetween(block, "<b>", "</b>张图片"),
                  "http://" + c.services.vipAlbumHost + TextBetween(block, "href=\"", "\" ") + "?style=thumbnail");
  }
}

// The first page is the album's first thumbnail page.
void ReadPhotoListVip(const ReadContext& c, const std::string& firstPage, const std::string& /*albumAddress*/,
                      const std::string& albumName, ReadSink& sink) {
  std::string gathered;
  PageWalk walk(c);
  std::string previous = firstPage;
  std::string page = firstPage;
  while (true) {
    page = Utf8ToAnsi(page);
    gathered += TextBetween(page, "<td class=\"AlbumPhotos", "<!-- END CONTENT -->");
    // With a previous-page link the first nextprev link is that one: skip past it.
    if (FindText(page, "thumbnail\">上一页</a>") > 0) page = TextBetween(page, "<a class=\"nextprev\" href=\"", "</table>");
    const std::string next = TextBetween(page, "<a class=\"nextprev\" href=\"", "\">下一页</a>");
    if (next.empty() || !walk.MayFetchMore()) break;
    page = c.pages.RequestText("http://" + c.services.vipHost + next);
    if (!walk.Accept(previous, page)) break;
    previous = page;
  }

  const std::vector<std::string> pictures = SplitText(gathered, "lightbox lb[album] ListPhoto");
  const int n = static_cast<int>(pictures.size());
  for (int i = 1; i < n; ++i) {
    const std::string& picture = pictures[i];
    const std::string photoId = TextBetween(picture, "d=\"thumb_", "\">");
    const std::string zoom = Utf8ToAnsi(
        c.pages.Fetch("http://" + c.services.vipAlbumHost + "/photos/" + c.user + "/" + photoId + "/zoom/"));
    // The custom-size block ends where the link codes begin.
    const std::string block = TextBetween(zoom, "strong>自定义</strong></", "<li><h5>外链代码</h5></li>");
    sink.AddPhoto(TextBetween(picture, "title=\"", "\" c"), albumName, TextBetween(block, "<img src=\"", "\" "));
    sink.Progress(static_cast<int>(i * 100LL / n));
  }
  sink.Progress(0);
}

const SourceDescriptor& SourceVip() {
  static const SourceDescriptor source{
      .key = "VIPyupoo",
      .displayName = "YupooVip相册",
      .albumListAddress = AlbumIndexAddress,
      .albumListForm = PageForm::kBytes,
      .ownerPageAddress = AlbumIndexAddress,
      .photoListAddress = {},
      .readAlbums = ReadAlbumListVip,
      .readPhotos = ReadPhotoListVip,
  };
  return source;
}

}  // namespace moque
