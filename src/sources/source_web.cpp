// 网页: the pictures of any page, read with the page reader.
#include "sources/source_web.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals (its µs suffix)
#include <unordered_set>
#include <utility>
#include <vector>

#include "html/web_address.h"
#include "html/web_gallery.h"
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

// Pages of a gallery read side by side: a few at a time, each through the page fetcher, which
// keeps the pause between requests and waits out a host that asks to wait.
constexpr int kParallelPages = 4;

// A page that fails is named with its reason in the information box; the reason stays with
// the reading's fetcher for whoever reports the reading. Called from several threads at once:
// the log hears one line at a time, a stop is told once however many pages it ends, and a
// reading that has enough fetches nothing more. Look-ups (is a linked page a gallery? does
// a script name a data file?) fail quietly: they are no pages the user asked for.
enum class Failures { Told, Quiet };

WebFetch FetchWith(const ReadContext& context, Failures failures = Failures::Told) {
  struct Shared {
    std::mutex lock;
    bool stopTold = false;
  };
  auto shared = std::make_shared<Shared>();
  return [&context, shared, failures](const std::string& address) -> std::optional<FetchedPage> {
    if (context.enough) {
      std::lock_guard hold(shared->lock);
      if (context.enough()) return std::nullopt;
    }
    WebAnswer answer = context.pages.RequestWebPage(address);
    if (!answer.Ok()) {
      std::lock_guard hold(shared->lock);
      const bool stop = answer.failure.kind == FailureReason::Kind::Stopped;
      if (context.log && failures == Failures::Told && !(stop && shared->stopTold))
        context.log("读取失败：" + address + " (" + answer.failure.Text() + ")");
      shared->stopTold = shared->stopTold || stop;
      return std::nullopt;
    }
    return FetchedPage{std::move(answer.body), std::move(answer.contentType), std::move(answer.address)};
  };
}

// The page an album reading read, kept for the photo reading of the same address that comes
// right after it (a run reads a page's album list, then its pictures): a listing of 100,000
// pictures is fetched once, not twice. It is taken once, and only for a short while, so a
// page read long ago is asked for again.
constexpr auto kKeptFor = std::chrono::seconds(120);

struct KeptPage {
  std::vector<std::string> addresses;  // as asked, as it came after redirects, as its row holds it
  FetchedPage page;
  std::chrono::steady_clock::time_point at;
  // The galleries it links to, told apart from its picture pages already.
  std::unordered_set<std::string> albums;
};

std::mutex keptMutex;
std::optional<KeptPage> keptPage;  // guarded by keptMutex

void KeepPage(KeptPage page) {
  std::lock_guard lock(keptMutex);
  keptPage = std::move(page);
}

std::optional<KeptPage> TakeKeptPage(const std::string& address) {
  std::lock_guard lock(keptMutex);
  if (!keptPage) return std::nullopt;
  const bool fresh = std::chrono::steady_clock::now() - keptPage->at < kKeptFor;
  const auto& kept = keptPage->addresses;
  const bool same = std::find(kept.begin(), kept.end(), address) != kept.end();
  if (!same && fresh) return std::nullopt;
  std::optional<KeptPage> page;
  if (same && fresh) page = std::move(keptPage);
  keptPage.reset();
  return page;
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
  const std::string asked = PercentEncodeAddress(ResolveAddress(GbkToUtf8(context.user), ""));
  const WebFetch fetch = FetchWith(context);
  std::optional<FetchedPage> fetched = fetch(asked);
  if (!fetched) return;
  const GalleryAlbums list =
      ListGalleryAlbums(asked, *fetched, FetchWith(context, Failures::Quiet), kMaxWalkPages, kParallelPages);
  if (list.pageIsAlbum && list.pictureCount > 0) {
    std::vector<std::string> addresses{asked, fetched->address,
                                       PercentEncodeAddress(ResolveAddress(list.page.address, ""))};
    std::unordered_set<std::string> albums;
    for (const WebAlbumLink& album : list.albums) albums.insert(album.address);
    KeepPage({std::move(addresses), std::move(*fetched), std::chrono::steady_clock::now(), std::move(albums)});
  }
  int number = 0;
  // A gallery's root that shows no picture itself is no album of its own.
  if (list.pageIsAlbum)
    sink.AddAlbum(AlbumRowName(PageName(list.page), list.page.address, ++number), NumberToText(list.pictureCount),
                  list.page.address);
  for (const WebAlbumLink& album : list.albums)
    sink.AddAlbum(AlbumRowName(album.name, album.address, ++number), "", album.address);
}

void ReadPhotoListWeb(const ReadContext& context, const std::string& /*firstPage*/, const std::string& albumAddress,
                      const std::string& albumName, ReadSink& sink) {
  const WebFetch fetch = FetchWith(context);
  // The album page comes first, before any page is fetched side by side.
  const std::string asked = PercentEncodeAddress(ResolveAddress(albumAddress, ""));
  std::optional<KeptPage> kept = TakeKeptPage(asked);
  auto first = std::make_shared<std::atomic<bool>>(kept.has_value());
  const WebFetch keptFirst = [&fetch, &kept, first](const std::string& address) -> std::optional<FetchedPage> {
    if (first->exchange(false)) return std::move(kept->page);
    return fetch(address);
  };
  const GalleryPictures gallery =
      ReadGalleryPictures(albumAddress, keptFirst, FetchWith(context, Failures::Quiet), kMaxWalkPages, kParallelPages,
                          kept ? kept->albums : std::unordered_set<std::string>());
  const WebWalk& walk = gallery.walk;
  if (walk.end == WalkEnd::Limit || gallery.picturePagesLimited) context.log(WalkLimitLine());
  if (walk.end == WalkEnd::Loop) context.log("第" + NumberToText(walk.pagesRead + 1) + "页已读过，不再翻页...");
  for (const WebPicture& picture : walk.page.pictures)
    sink.AddPhotoOfPage(picture.title, albumName, picture.address,
                        RefererOf(picture.page.empty() ? walk.page.address : picture.page));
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
