#include "html/web_gallery.h"

#include <atomic>
#include <map>
#include <thread>
#include <unordered_set>

#include "html/page_data.h"
#include "html/picture_sizes.h"
#include "html/web_address.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// Script files and data files read to find a script shell's picture list, at most.
constexpr size_t kMaxScripts = 8;
constexpr size_t kMaxDataFiles = 4;

std::string Lower(std::string text) { return LowerAscii(std::move(text)); }

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Links of one group go to pages of one kind: one folder and one kind of name
// (P1000301.html, P1000302.html), or the sub-folders of one folder.
std::string GroupOf(const std::string& address) {
  const std::string path = AddressPath(address);
  if (path.size() > 1 && path.back() == '/') return HostOf(address) + FolderOf(path.substr(0, path.size() - 1)) + "/";
  const std::string file = path.substr(path.rfind('/') + 1);
  const size_t dot = file.rfind('.');
  return HostOf(address) + FolderOf(path) + "*" + (dot == std::string::npos ? "" : Lower(file.substr(dot)));
}

WebPage Read(const FetchedPage& fetched, const std::string& asked) {
  return ReadWebPage(fetched.body, fetched.address.empty() ? asked : fetched.address, fetched.contentType);
}

std::vector<WebPicture> Merged(std::vector<WebPicture> pictures) {
  MergePictureSizes(pictures);
  return pictures;
}

// A page that shows one picture (in one or more sizes), beside links to others.
bool ShowsOnePicture(const WebPage& page) { return !page.directoryListing && Merged(page.pictures).size() == 1; }

// The address of a folder's index page as the folder's own ("a/index.html" is "a/").
std::string FolderAddress(std::string address) {
  const size_t slash = address.rfind('/');
  if (slash != std::string::npos && Lower(address.substr(slash + 1)).rfind("index.", 0) == 0) address.resize(slash + 1);
  return address;
}

// Whether a page links back to the one that listed it, as a picture page links its album.
bool LinksBackTo(const WebPage& page, const std::string& listing) {
  const std::string home = FolderAddress(listing);
  for (const std::string& link : page.links)
    if (FolderAddress(link) == home) return true;
  return false;
}

bool IsGallery(const WebPage& page) {
  return page.directoryListing || Merged(page.pictures).size() >= 2 || page.albums.size() >= 2 ||
         !page.dataFiles.empty();
}

// The picture a picture page shows at its largest: the original it offers, else the size
// whose name says it is the largest, else the first.
std::optional<WebPicture> LargestOf(const WebPage& page) {
  const std::vector<WebPicture> pictures = Merged(page.pictures);
  if (pictures.empty()) return std::nullopt;
  const WebPicture* best = &pictures.front();
  for (const WebPicture& picture : pictures) {
    if (picture.original != best->original ? picture.original
                                           : PictureSizeRank(picture.address) > PictureSizeRank(best->address))
      best = &picture;
  }
  WebPicture largest = *best;
  largest.page = page.address;
  return largest;
}

// What a page shows, by size key: its pictures, its thumbnails and the pages they lead to.
std::unordered_set<std::string> ShownBy(const WebPage& page) {
  std::unordered_set<std::string> shown;
  for (const WebPicture& picture : page.pictures) shown.insert(PictureSizeKey(picture.address));
  for (const WebAlbumLink& album : page.albums) {
    shown.insert(album.address);
    if (!album.image.empty()) shown.insert(PictureSizeKey(album.image));
  }
  return shown;
}

// The thumbnail links of a page, told apart: picture pages and sub-galleries (indexes into
// page.albums), with the pages read for it.
struct LinkKinds {
  std::vector<size_t> picturePages, albums;
  std::map<size_t, WebPage> read;
  int fetched = 0;
};

LinkKinds TellLinks(const WebPage& page, const WebFetch& fetch, int maxPages, int parallel,
                    const std::unordered_set<std::string>& knownAlbums = {}) {
  LinkKinds kinds;
  std::map<std::string, std::vector<size_t>> groups;
  std::vector<std::string> order;
  for (size_t i = 0; i < page.albums.size(); ++i) {
    const std::string group = GroupOf(page.albums[i].address);
    if (!groups.count(group)) order.push_back(group);
    groups[group].push_back(i);
  }
  const std::string folder = FolderOf(AddressPath(page.address));
  std::vector<std::string> samples;
  std::vector<size_t> sampled;  // the first member of each group told by its page
  for (const std::string& group : order) {
    const size_t first = groups[group].front();
    const std::string& target = page.albums[first].address;
    const std::string path = AddressPath(target);
    // A lone cover of a page in another folder, or of an index page, is a sub-gallery's.
    const bool lone = groups[group].size() == 1 &&
                      (FolderOf(path) != folder || path.back() == '/' || Lower(LastPathPart(target)).rfind("index.", 0) == 0);
    if (lone || knownAlbums.count(target) || static_cast<int>(samples.size()) >= maxPages) continue;
    samples.push_back(target);
    sampled.push_back(first);
  }
  const std::vector<std::optional<FetchedPage>> answers = FetchPages(samples, fetch, parallel);
  kinds.fetched = static_cast<int>(samples.size());
  std::unordered_set<size_t> pictureGroups;
  for (size_t s = 0; s < sampled.size(); ++s) {
    if (!answers[s]) continue;
    WebPage read = Read(*answers[s], samples[s]);
    // One picture behind a grid of like links is a picture page; behind a lone link, only
    // when it links back (a one-picture album beside the page is an album).
    const bool lone = groups[GroupOf(page.albums[sampled[s]].address)].size() == 1;
    if (ShowsOnePicture(read) && (!lone || LinksBackTo(read, page.address))) pictureGroups.insert(sampled[s]);
    kinds.read.emplace(sampled[s], std::move(read));
  }
  for (const std::string& group : order) {
    const bool pictures = pictureGroups.count(groups[group].front()) > 0;
    for (size_t member : groups[group]) (pictures ? kinds.picturePages : kinds.albums).push_back(member);
  }
  std::sort(kinds.picturePages.begin(), kinds.picturePages.end());
  std::sort(kinds.albums.begin(), kinds.albums.end());
  return kinds;
}

// A script shell's pictures: the JSON files its page names, else those its own scripts name.
// name gets the gallery's name the data gives (UTF-8), when asked for.
std::vector<WebPicture> DataPictures(const WebPage& page, const WebFetch& fetch, int parallel,
                                     std::string* name = nullptr) {
  std::vector<std::string> files = page.dataFiles;
  if (files.empty() && !page.scripts.empty()) {
    std::vector<std::string> scripts(page.scripts.begin(),
                                     page.scripts.begin() + static_cast<long>(std::min(kMaxScripts, page.scripts.size())));
    std::vector<std::string> names;
    for (const std::optional<FetchedPage>& script : FetchPages(scripts, fetch, parallel))
      if (script) AddJsonNames(script->body, names);
    for (const std::string& name : names) {
      // Scripts load their data relative to the page, not to themselves.
      std::string address = PercentEncodeAddress(ResolveAddress(page.address, name));
      if (IsWebAddress(address) && SameSite(address, page.address) &&
          std::find(files.begin(), files.end(), address) == files.end())
        files.push_back(std::move(address));
    }
  }
  if (files.size() > kMaxDataFiles) files.resize(kMaxDataFiles);
  std::vector<WebPicture> pictures;
  for (const std::optional<FetchedPage>& data : FetchPages(files, fetch, parallel)) {
    if (!data) continue;
    std::string named;
    for (WebPicture& picture : PicturesOfJson(data->body, page.address, &named)) pictures.push_back(std::move(picture));
    if (name && name->empty()) *name = named;
  }
  return pictures;
}

}  // namespace

std::vector<std::optional<FetchedPage>> FetchPages(const std::vector<std::string>& addresses, const WebFetch& fetch,
                                                   int parallel) {
  std::vector<std::optional<FetchedPage>> answers(addresses.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < addresses.size(); i = next++) answers[i] = fetch(addresses[i]);
  };
  const size_t threads = std::min<size_t>(std::max(parallel, 1), addresses.size());
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  return answers;
}

GalleryAlbums ListGalleryAlbums(const std::string& address, const FetchedPage& first, const WebFetch& lookup,
                                int maxPages, int parallel) {
  GalleryAlbums list;
  list.page = Read(first, PercentEncodeAddress(ResolveAddress(address, "")));
  const WebPage& page = list.page;
  const LinkKinds kinds = TellLinks(page, lookup, maxPages, parallel);
  std::vector<WebPicture> own = page.pictures;
  std::string dataName;
  if (own.empty() && kinds.picturePages.empty()) own = DataPictures(page, lookup, parallel, &dataName);
  // A script shell without a title is named as its data names the gallery.
  if (list.page.title.empty()) list.page.title = Utf8ToGbkOmitting(TrimSpaces(dataName));
  list.pictureCount = static_cast<int>(Merged(own).size() + kinds.picturePages.size());
  for (size_t i : kinds.albums) list.albums.push_back(page.albums[i]);

  // Text links are sub-galleries when their pages are galleries, and not this page's own
  // pictures shown another way (a page of larger thumbnails, a slide show).
  std::vector<std::string> candidates;
  for (const WebAlbumLink& link : page.textLinks)
    if (static_cast<int>(candidates.size()) + kinds.fetched < maxPages) candidates.push_back(link.address);
  const std::vector<std::optional<FetchedPage>> answers = FetchPages(candidates, lookup, parallel);
  const std::unordered_set<std::string> shown = ShownBy(page);
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!answers[i]) continue;
    const WebPage linked = Read(*answers[i], candidates[i]);
    if (!IsGallery(linked)) continue;
    bool same = linked.address == page.address;
    for (const std::string& key : ShownBy(linked)) same = same || shown.count(key) > 0;
    if (!same) list.albums.push_back(page.textLinks[i]);
  }
  list.pageIsAlbum = list.pictureCount > 0 || list.albums.empty();
  return list;
}

GalleryPictures ReadGalleryPictures(const std::string& address, const WebFetch& fetch, const WebFetch& lookup,
                                    int maxPages, int parallel, const std::unordered_set<std::string>& knownAlbums) {
  GalleryPictures gallery;
  gallery.walk = WalkWebPages(address, fetch, maxPages);
  WebPage& page = gallery.walk.page;
  if (gallery.walk.pagesRead == 0) return gallery;
  LinkKinds kinds = TellLinks(page, lookup, maxPages, parallel, knownAlbums);
  if (static_cast<int>(kinds.picturePages.size()) > maxPages) {
    kinds.picturePages.resize(static_cast<size_t>(maxPages));
    gallery.picturePagesLimited = true;
  }
  std::vector<std::string> unread;
  for (size_t i : kinds.picturePages)
    if (!kinds.read.count(i)) unread.push_back(page.albums[i].address);
  const std::vector<std::optional<FetchedPage>> answers = FetchPages(unread, fetch, parallel);
  std::vector<WebPicture> pictures = std::move(page.pictures);
  if (pictures.empty() && kinds.picturePages.empty()) pictures = DataPictures(page, lookup, parallel);
  // A picture page may link the same picture's page at other sizes, named as sizes of it
  // ("P1_medium.html" beside "P1.html"): each is read once more, for a larger size.
  std::unordered_set<std::string> known = {page.address};
  for (size_t i : kinds.picturePages) known.insert(page.albums[i].address);
  std::vector<std::string> sizePages, sizeKeys;
  size_t next = 0;
  for (size_t i : kinds.picturePages) {
    std::optional<WebPage> read;
    if (auto it = kinds.read.find(i); it != kinds.read.end()) read = std::move(it->second);
    else if (const std::optional<FetchedPage>& answer = answers[next++]) read = Read(*answer, page.albums[i].address);
    if (!read) continue;
    ++gallery.picturePagesRead;
    std::optional<WebPicture> picture = LargestOf(*read);
    if (!picture) continue;
    if (!picture->original) {
      const std::string pageKey = PictureSizeKey(read->address);
      for (const std::vector<WebAlbumLink>* links : {&read->albums, &read->textLinks})
        for (const WebAlbumLink& link : *links)
          if (PictureSizeKey(link.address) == pageKey && known.insert(link.address).second) {
            sizePages.push_back(link.address);
            sizeKeys.push_back(PictureSizeKey(picture->address));
          }
    }
    pictures.push_back(std::move(*picture));
  }
  if (static_cast<int>(sizePages.size()) > maxPages) sizePages.resize(static_cast<size_t>(maxPages));
  const std::vector<std::optional<FetchedPage>> sizes = FetchPages(sizePages, fetch, parallel);
  for (size_t v = 0; v < sizes.size(); ++v) {
    if (!sizes[v]) continue;
    // Only a size of the same picture counts.
    std::optional<WebPicture> picture = LargestOf(Read(*sizes[v], sizePages[v]));
    if (picture && PictureSizeKey(picture->address) == sizeKeys[v]) pictures.push_back(std::move(*picture));
  }
  MergePictureSizes(pictures);
  page.pictures = std::move(pictures);
  // What was read as picture pages is no album of this one.
  std::vector<WebAlbumLink> albums;
  for (size_t i : kinds.albums) albums.push_back(page.albums[i]);
  page.albums = std::move(albums);
  return gallery;
}

}  // namespace moque
