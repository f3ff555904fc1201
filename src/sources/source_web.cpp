// 网页: the pictures of any page, read with the page reader.
#include "sources/source_web.h"

#include "html/web_address.h"
#include "html/web_walk.h"
#include "sources/album_names.h"
#include "sources/page_walk.h"
#include "state/page_fetcher.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string TheAddress(const ServiceConfig& /*services*/, const std::string& user) { return user; }

// The browser opens web addresses only: what else was typed may name a local file.
std::string OwnerPage(const ServiceConfig& /*services*/, const std::string& user) {
  return IsWebAddress(user) ? user : std::string();
}

// A page that fails is named with its reason in the information box; the reason stays with
// the reading's fetcher for whoever reports the reading.
WebFetch FetchWith(const ReadContext& context) {
  return [&context](const std::string& address) -> std::optional<FetchedPage> {
    WebAnswer answer = context.pages.RequestWebPage(address);
    if (!answer.Ok()) {
      if (context.log) context.log("读取失败：" + address + " (" + answer.failure.Text() + ")");
      return std::nullopt;
    }
    return FetchedPage{std::move(answer.body), std::move(answer.contentType), std::move(answer.address)};
  };
}

// A page without a title is named for its last path part, the site's root for its host.
std::string PageName(const WebPage& page) {
  if (!page.title.empty()) return page.title;
  const std::string last = LastPathPart(page.address);
  return last.empty() ? HostOf(page.address) : Utf8ToGbkOmitting(last);
}

}  // namespace

void ReadAlbumListWeb(const ReadContext& context, const std::string& /*firstPage*/, ReadSink& sink) {
  sink.SetOwnerName(HostOf(context.user));
  // Typed as GBK text, sent as a browser sends it: the host as IDNA, the rest as UTF-8.
  const std::optional<FetchedPage> fetched =
      FetchWith(context)(PercentEncodeAddress(ResolveAddress(GbkToUtf8(context.user), "")));
  if (!fetched) return;
  const WebPage page = ReadWebPage(fetched->body, fetched->address, fetched->contentType);
  sink.AddAlbum(AlbumRowName(PageName(page), page.address, 1), NumberToText(static_cast<int>(page.pictures.size())),
                page.address);
  int number = 1;
  for (const WebAlbumLink& album : page.albums)
    sink.AddAlbum(AlbumRowName(album.name, album.address, ++number), "", album.address);
}

void ReadPhotoListWeb(const ReadContext& context, const std::string& /*firstPage*/, const std::string& albumAddress,
                      const std::string& albumName, ReadSink& sink) {
  const WebWalk walk = WalkWebPages(albumAddress, FetchWith(context), kMaxWalkPages);
  if (walk.end == WalkEnd::Limit) context.log(WalkLimitLine());
  if (walk.end == WalkEnd::Loop) context.log("第" + NumberToText(walk.pagesRead + 1) + "页已读过，不再翻页...");
  for (const WebPicture& picture : walk.page.pictures)
    sink.AddPhotoOfPage(picture.title, albumName, picture.address, RefererOf(walk.page.address));
}

const SourceDescriptor& SourceWeb() {
  static const SourceDescriptor source{
      .key = "web",
      .displayName = "网页",
      .albumListAddress = TheAddress,
      .albumListForm = PageForm::kBytes,
      .ownerPageAddress = OwnerPage,
      .photoListAddress = {},
      .readAlbums = ReadAlbumListWeb,
      .readPhotos = ReadPhotoListWeb,
      .userIsAddress = true,
      .readsOwnPages = true,
      .namesFromPath = true,
  };
  return source;
}

}  // namespace moque
