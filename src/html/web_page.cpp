#include "html/web_page.h"

#include <unordered_map>
#include <unordered_set>

#include "html/link_names.h"
#include "html/page_charset.h"
#include "html/page_data.h"
#include "html/page_events.h"
#include "html/picture_sizes.h"
#include "html/web_address.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// nginx and Apache title their index pages "Index of /path", Python's file server
// "Directory listing for /path".
bool IsDirectoryListing(const PageEvents& events) {
  const std::string title = AsciiLower(events.title);
  return title.rfind("index of /", 0) == 0 || title.rfind("directory listing for /", 0) == 0;
}

// Names as GBK; what GBK cannot hold is left out rather than shown as "?", and the spaces
// around it with it (no byte of a GBK character is a space).
std::string Name(const std::string& utf8) {
  std::string name;
  for (char c : Utf8ToGbkOmitting(utf8))
    if (c != ' ' || (!name.empty() && name.back() != ' ')) name += c;
  if (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// A link whose words say "next page": 下一页, next, » or › (with arrows or spaces beside).
bool ReadsNext(const std::string& text) {
  std::string rest = AsciiLower(text);
  bool any = false;
  for (const std::string word : {"\xE4\xB8\x8B\xE4\xB8\x80\xE9\xA1\xB5", "next page", "next", "\xC2\xBB",
                                 "\xE2\x80\xBA"}) {
    for (size_t at = rest.find(word); at != std::string::npos; at = rest.find(word)) {
      rest.erase(at, word.size());
      any = true;
    }
  }
  for (char c : rest)
    if (c != ' ' && c != '>') return false;
  return any;
}

class Reader {
 public:
  Reader(PageEvents events, const std::string& pageAddress)
      : events_(std::move(events)), page_(PercentEncodeAddress(ResolveAddress(pageAddress, ""))) {
    base_ = events_.baseHref.empty() ? page_ : ResolveAddress(page_, events_.baseHref);
    if (!IsWebAddress(base_)) base_ = page_;
    pageHost_ = HostOf(page_);
    linkTargets_.reserve(events_.links.size());
    for (const PageLink& link : events_.links) {
      std::string target = Resolve(link.href);
      linkTargets_.push_back(target == page_ ? "" : std::move(target));
    }
  }

  WebPage Read() {
    WebPage page;
    page.address = page_;
    page.directoryListing = IsDirectoryListing(events_);
    // A listing's title is its path: the folder's own name says it better.
    page.title = page.directoryListing && !LastPathPart(page_).empty() ? Name(LastPathPart(page_)) : Name(events_.title);
    for (int item : events_.order) {
      if (item >= 0) TakeLink(events_.links[item], page);
      else TakeImage(events_.images[-1 - item], page);
    }
    // A gallery's data in the page itself: its pictures are the page's own.
    for (const std::string& block : events_.jsonBlocks)
      for (WebPicture& picture : PicturesOfJson(block, base_))
        if (seenPictures_.insert(picture.address).second) page.pictures.push_back(std::move(picture));
    if (page.pictures.empty() && !events_.ogImage.empty()) AddPicture(Resolve(events_.ogImage), "", "", page);
    page.nextPage = NextPage();
    NameAlbums(page);
    if (!page.directoryListing) TakeTextLinks(page);
    for (const std::string& name : events_.jsonNames)
      if (std::string address = Resolve(name); !address.empty() && SameSite(address, page_))
        page.dataFiles.push_back(std::move(address));
    std::unordered_set<std::string> linked;
    for (const std::string& target : linkTargets_)
      if (!target.empty() && HostOf(target) == pageHost_ && !IsPictureAddress(target) && linked.insert(target).second)
        page.links.push_back(target);
    for (const std::string& script : events_.scripts)
      if (std::string address = Resolve(script); !address.empty() && SameSite(address, page_))
        page.scripts.push_back(std::move(address));
    return page;
  }

 private:
  // Resolved and percent-encoded; "" for what no request can fetch (data:, javascript:...).
  std::string Resolve(const std::string& ref) const {
    if (ref.empty()) return "";
    std::string address = PercentEncodeAddress(ResolveAddress(base_, ref));
    // Resolved addresses come with a lower-case scheme: only the host is left to check.
    const size_t hostStart = address.rfind("http://", 0) == 0 ? 7 : address.rfind("https://", 0) == 0 ? 8 : 0;
    if (hostStart == 0 || hostStart >= address.size() || address[hostStart] == '/') return "";
    return HostOf(address).empty() ? "" : address;
  }

  // Where a link goes when it is another page; "" for no page (no web address, or this one).
  const std::string& OtherPage(const PageLink& link) const { return linkTargets_[&link - events_.links.data()]; }

  void AddPicture(const std::string& found, const std::string& alt, const std::string& title, WebPage& page,
                  bool original = false) {
    // A WordPress size names its original: that is the picture.
    const std::string address = WordPressOriginal(found);
    if (address.empty() || !seenPictures_.insert(address).second) return;
    std::string name = Name(alt);
    if (name.empty()) name = Name(title);
    if (name.empty()) name = Name(LastPathPart(address));
    page.pictures.push_back({address, std::move(name), original || address != found, ""});
  }

  // Every link to an album names it; the names are weighed once the whole page is read.
  void AddAlbum(const std::string& address, const std::string& fallback, WebPage& page, const std::string& image = "") {
    if (seenAlbums_.insert(address).second) page.albums.push_back({address, fallback, image});
    if (fallbacks_.find(address) == fallbacks_.end() || fallbacks_[address].empty()) fallbacks_[address] = fallback;
  }

  void NoteNames(const std::string& address, const PageLink& link) {
    std::vector<std::string>& names = names_[address];
    for (const std::string& piece : link.pieces) names.push_back(piece);
    if (!link.title.empty()) names.push_back(link.title);
  }

  // The shortest clean text naming an album's links, else the name it came with.
  void NameAlbums(WebPage& page) {
    for (WebAlbumLink& album : page.albums) {
      std::string name;
      if (auto it = names_.find(album.address); it != names_.end()) name = Name(ShortestCleanName(it->second));
      if (name.empty()) name = Name(fallbacks_[album.address]);
      album.name = std::move(name);
    }
  }

  // Text links below the page's folder that may be sub-galleries: not the page's own
  // pictures, albums, next page or a view of it sorted another way.
  void TakeTextLinks(WebPage& page) {
    const std::string own = AddressPath(page_);
    const std::string folder = own.substr(0, own.rfind('/') + 1);
    std::unordered_set<std::string> taken;
    for (const PageLink& link : events_.links) {
      const std::string& target = OtherPage(link);
      if (target.empty() || link.firstImage >= 0 || !link.original.empty() || HostOf(target) != pageHost_ ||
          IsPictureAddress(target) || target == page.nextPage || target.find('?') != std::string::npos ||
          seenAlbums_.count(target) || !taken.insert(target).second)
        continue;
      const std::string path = AddressPath(target);
      if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
      std::string name = Name(ShortestCleanName(names_[target]));
      if (name.empty()) name = Name(LastPathPart(target));
      page.textLinks.push_back({target, std::move(name), ""});
    }
  }

  void TakeLink(const PageLink& link, WebPage& page) {
    const PageImage* image = link.firstImage >= 0 ? &events_.images[link.firstImage] : nullptr;
    const std::string& linkTitle = !link.title.empty() ? link.title : image ? image->title : "";
    // A lightbox shows the full size its attribute names, wherever the link itself goes.
    if (std::string lightbox = Resolve(link.original); !lightbox.empty()) {
      AddPicture(lightbox, image ? image->alt : "", linkTitle, page, true);
      return;
    }
    const std::string& target = OtherPage(link);
    if (target.empty()) return;
    if (IsPictureAddress(target)) {
      AddPicture(target, image ? image->alt : "", linkTitle, page, true);
      return;
    }
    if (HostOf(target) != pageHost_) return;
    if (page.directoryListing) {
      // Sub-folders only: not the parent, not the sorting links.
      const std::string path = AddressPath(target), own = AddressPath(page_);
      if (path.size() > own.size() && path.compare(0, own.size(), own) == 0 && path.back() == '/' &&
          target.find('?') == std::string::npos) {
        // Listings shorten long names in the link's text: the path holds the whole one.
        AddAlbum(target, LastPathPart(target), page);
      }
      return;
    }
    NoteNames(target, link);
    // A picture that names its original is the page's own, wherever it links to (a
    // WordPress gallery links each picture's attachment page).
    if (!image || image->original) return;
    const std::string& name = !image->alt.empty() ? image->alt : LastPathPart(target);
    AddAlbum(target, name.empty() ? target : name, page, Resolve(image->address));
  }

  void TakeImage(const PageImage& image, WebPage& page) {
    // Inside a link to a picture, the link stands for it; inside a link to a page, it is
    // that page's thumbnail. An index page's icons are no pictures of it either.
    if (image.link >= 0 && !image.original &&
        (!OtherPage(events_.links[image.link]).empty() || !Resolve(events_.links[image.link].original).empty()))
      return;
    if (page.directoryListing || image.tiny) return;
    AddPicture(Resolve(image.address), image.alt, image.title, page, image.original);
  }

  std::string NextPage() const {
    std::string next = Resolve(events_.linkRelNext);
    for (const PageLink& link : events_.links) {
      if (!next.empty()) break;
      if (link.relNext) next = OtherPage(link);
    }
    for (const PageLink& link : events_.links) {
      if (!next.empty()) break;
      if (ReadsNext(link.text) || (link.text.empty() && ReadsNext(link.title))) next = OtherPage(link);
    }
    // A "next" link to another site is an advertisement or a partner, not this gallery's next page.
    return next == page_ || IsPictureAddress(next) || !SameSite(next, page_) ? "" : next;
  }

  PageEvents events_;
  std::string page_, base_, pageHost_;
  std::vector<std::string> linkTargets_;  // OtherPage of each link
  std::unordered_set<std::string> seenPictures_, seenAlbums_;
  std::unordered_map<std::string, std::vector<std::string>> names_;  // the texts naming each page linked
  std::unordered_map<std::string, std::string> fallbacks_;           // an album's name when no text names it
};

}  // namespace

WebPage ReadWebPage(std::string_view body, const std::string& pageAddress, const std::string& contentType) {
  return Reader(CollectPageEvents(PageTextAsUtf8(body, contentType)), pageAddress).Read();
}

}  // namespace moque
