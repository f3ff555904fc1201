// 网页: the pictures of any page, read with the page reader.
#include "sources/source_web.h"

#include "html/web_address.h"
#include "html/web_walk.h"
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

WebFetch FetchWith(PageFetcher& pages) {
  return [&pages](const std::string& address) -> std::optional<FetchedPage> {
    FetchedPage page;
    page.body = pages.RequestWithType(address, &page.contentType);
    if (page.body.empty()) return std::nullopt;
    return page;
  };
}

// A page without a title is named for its last path part, the site's root for its host.
std::string PageName(const WebPage& page) {
  if (!page.title.empty()) return page.title;
  const std::string last = LastPathPart(page.address);
  return last.empty() ? HostOf(page.address) : Utf8ToAnsi(last);
}

}  // namespace

void ReadAlbumListWeb(const ReadContext& context, const std::string& /*firstPage*/, ReadSink& sink) {
  sink.SetOwnerName(HostOf(context.user));
  const std::optional<FetchedPage> fetched = FetchWith(context.pages)(context.user);
  if (!fetched) return;
  const WebPage page = ReadWebPage(fetched->body, context.user, fetched->contentType);
  sink.AddAlbum(PageName(page), NumberToText(static_cast<int>(page.pictures.size())), page.address);
  for (const WebAlbumLink& album : page.albums) sink.AddAlbum(album.name, "", album.address);
}

void ReadPhotoListWeb(const ReadContext& context, const std::string& /*firstPage*/, const std::string& albumAddress,
                      const std::string& albumName, ReadSink& sink) {
  const WebWalk walk = WalkWebPages(albumAddress, FetchWith(context.pages), kMaxWalkPages);
  if (walk.end == WalkEnd::Limit) context.log(WalkLimitLine());
  if (walk.end == WalkEnd::Loop) context.log("第" + NumberToText(walk.pagesRead + 1) + "页已读过，不再翻页...");
  for (const WebPicture& picture : walk.page.pictures)
    sink.AddPhotoOfPage(picture.title, albumName, picture.address, albumAddress);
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
