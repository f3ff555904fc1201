// Sohu blog photo sets: a paged set list, and a photo viewer page per set.
#include "sources/source_sohu.h"

#include "state/page_fetcher.h"
#include "state/service_config.h"
#include "sources/page_walk.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// The first page goes without a number, the following ones as 2, 3, ...
std::string SetListAddress(const ServiceConfig& services, const std::string& user) {
  return "http://" + services.sohuHost + "/setlist.jhtml?method=list&userId=" + user + "&pageNo=";
}

}  // namespace

void ReadAlbumListSohu(const ReadContext& c, const std::string& firstPage, ReadSink& sink) {
  const std::string list = SetListAddress(c.services, c.user);
  sink.SetOwnerName(TextBetween(firstPage, "<title>专辑 - ", "的相册 - 搜狐博客"));

  std::string joined;
  std::string page = firstPage;
  PageWalk walk(c);
  for (int k = 1;;) {
    joined += page;
    if (FindText(page, ">下一页</a>") <= 0) break;
    if (!walk.MayFetchMore()) break;
    ++k;
    std::string previous = std::move(page);
    page = c.pages.RequestText(list + NumberToText(k));
    if (!walk.Accept(previous, page)) break;
  }

  const std::vector<std::string> covers = SplitText(joined, "<div class=\"albumCover\">");
  const int n = static_cast<int>(covers.size());
  for (int i = 1; i < n; ++i) {
    const std::string& cover = covers[i];
    sink.AddAlbum(TextBetween(cover, "title='", "'>"), TextBetween(cover, "count\">(", ")"),
                  "http://" + c.services.sohuHost + "/" + TextBetween(cover, "<i><a href='", "' "));
    sink.Progress(static_cast<int>(static_cast<long long>(i) * 100 / n));
  }
  sink.Progress(0);
}

// The first page is the set's page; its id leads to the photo viewer that lists the pictures.
void ReadPhotoListSohu(const ReadContext& c, const std::string& firstPage, const std::string& /*albumAddress*/,
                       const std::string& albumName, ReadSink& sink) {
  const std::string setId = TextBetween(firstPage, ",\"id\":", ",");
  // The viewer page goes as soon as its list is cut: a large set is a large page.
  const std::string list = TextBetween(
      c.pages.RequestText("http://" + c.services.sohuHost + "/photoview-" + setId + "-" + c.user + ".html"),
      "initPhotoList", "initPhotosetList");

  // The values of picture k stand between the k-th and the next "uploadTime".
  const std::vector<std::string> entries = SplitText(list, "uploadTime");
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    sink.AddPhoto(StripLineBreaks(TextBetween(entry, "description\":\"", "\"")), albumName,
                  StripLineBreaks(TextBetween(entry, "middle\":\"", "\"")));
  }
}

const SourceDescriptor& SourceSohu() {
  static const SourceDescriptor source{
      .key = "sohu",
      .displayName = "Sohu博客",
      .albumListAddress = SetListAddress,
      .albumListForm = PageForm::kText,
      // The service has no page per owner name; its photo-set list of the owner stands in.
      .ownerPageAddress = SetListAddress,
      .photoListAddress = {},
      .readAlbums = ReadAlbumListSohu,
      .readPhotos = ReadPhotoListSohu,
  };
  return source;
}

}  // namespace moque
